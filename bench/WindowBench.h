#pragma once

#include <QSize>
#include <QString>
#include <string>
#include <vector>

// What the main window does on a folder, measured on the real window.
struct WindowFigures {
    QString platform;
    QSize window;
    QSize gridViewport;
    int cell = 0;
    int files = 0;
    int loaded = 0;

    // Seconds, one entry per run.
    std::vector<double> refreshReturned;  // RefreshFolder blocking the window
    std::vector<double> firstPaint;       // from RefreshFolder's start to the grid's first paint
    std::vector<double> gridComplete;     // from RefreshFolder's start to the grid fully painted
    std::vector<double> allLoaded;        // from RefreshFolder's start to the load's end
    std::vector<double> bytesComplete;    // from RefreshFolder's start until every picture
                                          // within the budget holds its bytes
    std::vector<double> inputLatencyMax;  // longest wait of an event posted every 10 ms,
                                          // through the load and the reading of the bytes
    std::vector<double> folderChange;     // RefreshFolder of another folder during a load
    int visibleFiles = 0;                 // visible cells that stand for a file
    int gridPaints = 0;                   // grid paints until complete, summed over the runs

    int pageCells = 0;
    std::vector<double> pageRepaint;  // one repaint of the whole visible grid

    std::vector<double> show;  // ShowSelectedPicture until Image1 painted the full picture
    std::vector<std::string> shownFiles;  // the file of each show
    std::vector<double> next;             // the Next button after a pause, until painted
    int nextReadyBeforeClick = 0;
    int timeouts = 0;

    long long rssBeforeLoad = 0;  // bytes, window shown on an empty folder
    long long rssLoaded = 0;      // with the folder loaded and the grid painted
    long long peakLoaded = 0;     // peak up to then
    long long peakSingle = 0;     // peak while showing single pictures (after a reset)
    bool peakReset = false;       // whether the peak could be reset between the two
};

// Whether the program shares thumbnails through the desktop's cache (under $XDG_CACHE_HOME):
// "off"; "cold", the cache emptied before every run; "warm", the cache as found.
struct CacheMode {
    std::string name = "cold";
    bool On() const { return name != "off"; }
};

// Loads folder once in the main window, with the thumbnail cache on, and waits until its entries
// are written.
bool FillThumbnailCache(const std::string& folder);

// Builds the main window, points it at folder (leaving through emptyFolder between runs) and
// measures the grid, the single picture view and the memory.
WindowFigures MeasureWindow(const std::string& folder, const std::string& emptyFolder, int runs,
                            const CacheMode& cache);
