#pragma once

#include <QImage>
#include <QObject>
#include <functional>
#include <memory>
#include <string>

// Makes the previews of picture files on a thread of its own, so that no file, however big or
// slow to decode, holds the window. Only the latest request counts: a result for a file asked
// for before is dropped, and its decode is told to stop. Nothing waits for the thread when the
// loader goes: it ends on its own once the work in hand is over (the application, as it ends,
// waits for that).
class PreviewLoader : public QObject {
    Q_OBJECT

  public:
    // Called on the window's thread with the preview of the file last asked for: a null image
    // for a file that cannot be previewed.
    using Ready = std::function<void(const std::string& path, const QImage& image)>;

    // Previews fit in side by side pixels.
    PreviewLoader(int side, Ready ready, QObject* parent = nullptr);
    ~PreviewLoader() override;
    PreviewLoader(const PreviewLoader&) = delete;
    PreviewLoader& operator=(const PreviewLoader&) = delete;

    // Asks for the preview of the file at path (bytes); the request before is dropped.
    void Request(const std::string& path);
    // Drops the request in hand: nothing arrives until the next one.
    void Cancel();

    // The preview of the file at path, made on the calling thread: the picture's reduced
    // decode (a file beyond the readers' size limit is not read at all), scaled to fit side by
    // side with its proportions kept, on white; null when the file does not load.
    static QImage Make(const std::string& path, int side);

    // Test seam: runs on the loader's thread before each file is read. A loader takes the hook
    // set when it is made. Unset in the program.
    using BeforeRead = std::function<void(const std::string& path)>;
    static void SetBeforeReadHook(BeforeRead hook);

  private:
    struct State;

    Q_INVOKABLE void Deliver();
    bool StartThread();
    // The thread's loop, until the loader goes.
    static void Run(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
    Ready ready_;
    bool started_ = false;
};
