#include "TSavePictureDialog.h"

#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include "DisplayName.h"
#include "graphics/TPicture.h"

namespace {

TSavePictureDialog::ExecuteHook& Hook() {
    static TSavePictureDialog::ExecuteHook hook;
    return hook;
}

constexpr int kPreviewSide = 160;

// The preview of the file under the cursor: the picture drawn as the program draws it, scaled to
// fit the pane with its aspect kept.
QPixmap Preview(const QString& path) {
    TPicture picture;
    try {
        picture.LoadFromFile(QFile::encodeName(path).toStdString());
    } catch (const std::exception&) {
        return QPixmap();
    }
    QSize size(picture.Width(), picture.Height());
    if (size.isEmpty()) return QPixmap();
    if (size.width() > kPreviewSide || size.height() > kPreviewSide)
        size.scale(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio);
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    picture.StretchDraw(painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
    painter.end();
    return QPixmap::fromImage(image);
}

}  // namespace

TSavePictureDialog::TSavePictureDialog(QWidget* owner) : owner_(owner) {}

void TSavePictureDialog::SetExecuteHook(ExecuteHook hook) {
    Hook() = std::move(hook);
}

QList<QPair<QString, QStringList>> TSavePictureDialog::FilterEntries() const {
    QList<QPair<QString, QStringList>> entries;
    const QStringList parts = Filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        entries.append({parts[i], parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)});
    return entries;
}

bool TSavePictureDialog::Execute() {
    if (Hook()) return Hook()(*this);

    QFileDialog dialog(owner_);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setSizeGripEnabled(true);

    const auto entries = FilterEntries();
    QStringList names;
    for (const auto& entry : entries) names << entry.first;
    dialog.setNameFilters(names);
    // The descriptions are shown as they stand; the patterns, separated by ";", are applied here.
    auto* model = dialog.findChild<QFileSystemModel*>();
    auto applyPatterns = [&dialog, model, entries](const QString& chosen) {
        for (const auto& entry : entries)
            if (entry.first == chosen && model) model->setNameFilters(entry.second);
        (void)dialog;
    };
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, applyPatterns);
    const int index = FilterIndex >= 1 && FilterIndex <= entries.size() ? FilterIndex : 1;
    if (!names.isEmpty()) {
        dialog.selectNameFilter(names[index - 1]);
        applyPatterns(names[index - 1]);
    }

    auto* preview = new QLabel(&dialog);
    preview->setObjectName(QStringLiteral("preview"));
    preview->setFixedSize(kPreviewSide + 8, kPreviewSide + 8);
    preview->setAlignment(Qt::AlignCenter);
    preview->setFrameShape(QFrame::StyledPanel);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(preview, 1, grid->columnCount(), 1, 1, Qt::AlignTop);
    QObject::connect(&dialog, &QFileDialog::currentChanged, preview,
                     [preview](const QString& path) { preview->setPixmap(Preview(path)); });

    if (!FileName.empty()) {
        const QString path = QFile::decodeName(QByteArray::fromStdString(FileName));
        dialog.selectFile(path);
    }
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return false;
    FileName = QFile::encodeName(files.first()).toStdString();
    for (int i = 0; i < names.size(); ++i)
        if (names[i] == dialog.selectedNameFilter()) FilterIndex = i + 1;
    return true;
}
