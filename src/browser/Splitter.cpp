#include "TForm1.h"

void TForm1::Splitter1Moved(QObject*) {
    // A drag below the tree's minimum collapses it; it comes back at the minimum width.
    const int handleLeft =
        Splitter1->x() + (Splitter1->count() > 1 ? Splitter1->handle(1)->x() : 0);
    if (handleLeft < Splitter1->MinSize) {
        const QList<int> widths = Splitter1->sizes();
        const int total = widths.value(0) + widths.value(1);
        Splitter1->setSizes({Splitter1->MinSize, total - Splitter1->MinSize});
    }
    LayoutGrid(true);
}
