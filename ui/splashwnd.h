#pragma once

#include <QImage>
#include <QWidget>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class CStaticEx;
class QFont;
class QTimer;

// The font of the splash's progress lines, created when the splash is first shown.
extern std::unique_ptr<QFont> g_pSplashFont;

// The splash flag: set by the start-up before the splash is shown, cleared by
// the splash's progress thread when start-up has got far enough.
void SetSplashActive(int flag);

// The program's splash picture: its image resource, or the picture drawn
// in its place.
constexpr unsigned kSplashPictureId = 402;

// The full-screen window shown while the program starts: the splash picture
// and five progress lines animated by a thread of its own. The thread waits
// for "ConnectEndEvent" and, with an instrument, "InitOKEvent"; the window
// closes on the next tick of its timer after the thread has cleared the flag.
class CSplashWnd : public QWidget
{
    Q_OBJECT

  public:
    // Shows the splash: 1 when it runs, 0 when the flag is clear or the
    // picture cannot be had. It is painted when this thread next handles
    // its events (RunBeside does).
    static int ShowSplash(int periodMs, unsigned pictureId, QWidget* parent);
    // The splash on screen, or null.
    static CSplashWnd* Current();
    // At the program's end: destroys a splash still up, so that its thread
    // (which waits on named events and posts its lines) has ended before the
    // program's globals go.
    static void EndSplash();
    // While the splash is up: runs `work` on a thread of its own while this,
    // the interface thread, keeps the splash painted and animated (its other
    // events are handled too, keys and clicks excepted); returns when `work`
    // has ended, and throws what it threw. Without a splash `work` runs here.
    // Only for start-up steps that touch no widget.
    static void RunBeside(const std::function<void()>& work);
    // Milliseconds per animation frame (kFrameDelayMs; tests shorten it).
    static constexpr int kFrameDelayMs = 50;
    static void SetFrameDelay(int ms);

    // Text of line `step` in animation frame `counter` (before the frame's
    // own increments): the progress text and " .  ", " .. " or " ...".
    static std::string FrameText(int step, int counter);
    static std::string CompletedText(int step);

    QString LineText(int line) const;
    QPoint ImagePos() const { return QPoint(m_imageLeft, m_imageTop); }
    QRect LineRect(int line) const;

    ~CSplashWnd() override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    explicit CSplashWnd(QWidget* parent);
    void StartLines();
    void OnTimer();
    void ProgressThread();
    void Animate(int step, int frames);
    void SetLine(int line, const std::string& text);

    int m_imageTop = 0;
    int m_imageLeft = 0;
    int m_counter = 0;
    QImage m_picture;
    // The picture is ours, still to be drawn.
    bool m_drawOwnPicture = false;
    std::array<CStaticEx*, 5> m_lines{};
    QTimer* m_timer = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};
