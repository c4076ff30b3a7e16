#include "ui/splashwnd.h"

#include <QApplication>
#include <QEventLoop>
#include <QFont>
#include <QLinearGradient>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <exception>

#include "core/stateinifile.h"
#include "core/uihandover.h"
#include "core/utils.h"
#include "model/instrumentvalues.h"
#include "platform/event.h"
#include "ui/imageresource.h"
#include "ui/staticex.h"

Q_LOGGING_CATEGORY(lcSplash, "orvix.splash", QtWarningMsg)

std::unique_ptr<QFont> g_pSplashFont;

namespace
{
std::atomic<int> g_splashActive{0};
std::atomic<int> g_frameDelayMs{CSplashWnd::kFrameDelayMs};
CSplashWnd* g_splash = nullptr;

constexpr const char* kProgressTexts[5] = {
    "Connecting ",
    "Config system parameters",
    "Initializing RF module",
    "Initializing DSP module",
    "Initializing interface module",
};

// Size of the picture drawn when the program carries none.
constexpr int kOwnPictureWidth = 1000;
constexpr int kOwnPictureHeight = 700;

// The program's splash picture resource, white made transparent; false when
// there is none.
bool LoadPictureResource(QImage& picture, unsigned id)
{
    if (!LoadImageResource(&picture, id, "png") || picture.isNull())
        return false;
    // White is the picture's transparent colour.
    picture = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
    {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            if ((line[x] & 0xFFFFFF) == 0xFFFFFF)
                line[x] = 0;
    }
    return true;
}

// Our own picture in place of the splash picture resource.
QImage DrawOwnPicture()
{
    QImage picture(kOwnPictureWidth, kOwnPictureHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, kOwnPictureHeight);
    g.setColorAt(0, QColor(236, 240, 246));
    g.setColorAt(1, QColor(186, 198, 216));
    p.fillRect(picture.rect(), g);
    p.setPen(QPen(QColor(40, 70, 130), 3));
    for (int i = 0; i < 4; ++i)
    {
        // A swept response as the instrument draws it.
        QPainterPath path;
        for (int x = 0; x <= 300; x += 4)
        {
            const double y = 200 + 60 * std::sin((x + 40 * i) / 38.0) * std::exp(-x / 400.0) + 22 * i;
            x == 0 ? path.moveTo(40 + x, y) : path.lineTo(40 + x, y);
        }
        p.drawPath(path);
    }
    QFont title("Arial");
    title.setPixelSize(44);
    title.setWeight(QFont::Bold);
    p.setFont(title);
    p.setPen(QColor(20, 40, 90));
    p.drawText(QRect(350, 200, 600, 60), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromStdString(CStateIniFile::LoadResString(StringId::NetworkAnalyzer)));
    QFont maker("Arial");
    maker.setPixelSize(22);
    p.setFont(maker);
    p.drawText(QRect(350, 260, 600, 40), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromStdString(CStateIniFile::LoadResString(StringId::NorvaneTechnologies)));
    return picture;
}

// Waits for a start-up event, returning early only when the splash goes away.
bool WaitFor(const char* name, const std::atomic<bool>& stop)
{
    const platform::EventHandle event = platform::CreateEvent(name, false);
    while (!stop)
        if (event->Wait(100) == platform::kWaitSignalled)
            return true;
    return false;
}
} // namespace

void SetSplashActive(int flag)
{
    g_splashActive = flag;
}

void CSplashWnd::SetFrameDelay(int ms)
{
    g_frameDelayMs = ms;
}

CSplashWnd* CSplashWnd::Current()
{
    return g_splash;
}

void CSplashWnd::EndSplash()
{
    delete g_splash;
}

std::string CSplashWnd::FrameText(int step, int counter)
{
    const int phase = counter % 9;
    const char* suffix = phase < 3 ? " .  " : phase < 6 ? " .. " : " ...";
    return std::string(kProgressTexts[step < 0 ? 0 : step > 4 ? 4 : step]) + suffix;
}

std::string CSplashWnd::CompletedText(int step)
{
    return std::string(kProgressTexts[step]) + " is completed!";
}

CSplashWnd::CSplashWnd(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
}

CSplashWnd::~CSplashWnd()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (g_splash == this)
        g_splash = nullptr;
}

int CSplashWnd::ShowSplash(int periodMs, unsigned pictureId, QWidget* parent)
{
    // Widgets need the widget application object; a start without one has no splash.
    if (!g_splashActive || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return 0;
    if (g_splash)
        return 1;
    QImage picture;
    // Our own picture is drawn with the first paint, while start-up goes on.
    const bool ownPicture = !LoadPictureResource(picture, pictureId);
    if (ownPicture && pictureId != kSplashPictureId)
        return 0;
    const QSize pictureSize = ownPicture ? QSize(kOwnPictureWidth, kOwnPictureHeight) : picture.size();
    auto* splash = new CSplashWnd(parent);
    splash->m_picture = std::move(picture);
    splash->m_drawOwnPicture = ownPicture;
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    splash->m_imageLeft = (area.width() - pictureSize.width()) / 2;
    splash->m_imageTop = (area.height() - pictureSize.height()) / 2;
    splash->setGeometry(area);
    g_splash = splash;
    splash->show();
    splash->raise();
    splash->StartLines();
    splash->m_timer = new QTimer(splash);
    connect(splash->m_timer, &QTimer::timeout, splash, &CSplashWnd::OnTimer);
    splash->m_timer->start(periodMs);
    splash->m_thread = std::thread([splash] { splash->ProgressThread(); });
    return 1;
}

void CSplashWnd::RunBeside(const std::function<void()>& work)
{
    // Without a splash (after start-up) the caller's events wait for it as
    // ever: a nested event loop would run them in the middle of its work.
    if (!g_splash)
    {
        work();
        return;
    }
    QEventLoop loop;
    std::exception_ptr failure;
    std::thread worker(
        [&]
        {
            try
            {
                work();
            }
            catch (...)
            {
                failure = std::current_exception();
            }
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
    // Keys and clicks wait for the end of start-up, as they did while
    // start-up held this thread.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

QRect CSplashWnd::LineRect(int line) const
{
    const int top = m_imageTop + 350 + line * 46;
    return QRect(m_imageLeft + 350, top, 500, 40);
}

void CSplashWnd::StartLines()
{
    if (!g_pSplashFont)
    {
        g_pSplashFont = std::make_unique<QFont>("Arial");
        g_pSplashFont->setPixelSize(24);
        g_pSplashFont->setWeight(QFont::Normal);
    }
    for (int i = 0; i < 5; ++i)
    {
        m_lines[size_t(i)] = new CStaticEx(this);
        m_lines[size_t(i)]->setObjectName(QString("splashline%1").arg(10000 + i));
        m_lines[size_t(i)]->setFont(*g_pSplashFont);
        m_lines[size_t(i)]->setGeometry(LineRect(i));
        m_lines[size_t(i)]->show();
    }
    m_lines[0]->SetText("Connecting.");
}

QString CSplashWnd::LineText(int line) const
{
    return line >= 0 && line < 5 && m_lines[size_t(line)] ? m_lines[size_t(line)]->text() : QString();
}

void CSplashWnd::SetLine(int line, const std::string& text)
{
    CStaticEx* label = m_lines[size_t(line)];
    const QString s = QString::fromStdString(text);
    // The thread never touches a widget; the text goes over to the window's thread.
    PostToThreadOf(label, [label, s] { label->SetText(s); });
}

void CSplashWnd::Animate(int step, int frames)
{
    m_counter = 0;
    if (step > 4)
        step = 4;
    else if (step >= 1)
        SetLine(step - 1, CompletedText(step - 1));
    for (int i = 0; i < frames && !m_stop; ++i)
    {
        ++m_counter;
        SetLine(step, FrameText(step, m_counter));
        ++m_counter;
        std::this_thread::sleep_for(std::chrono::milliseconds(g_frameDelayMs.load()));
    }
}

void CSplashWnd::ProgressThread()
{
    qCDebug(lcSplash, "\n------StartR7630K_Thread----- in -\n");
    Animate(0, 30);
    if (WaitFor("ConnectEndEvent", m_stop) && Instrument().connected)
    {
        for (int step = 1; step <= 4; ++step)
            Animate(step, 25);
        WaitFor("InitOKEvent", m_stop);
    }
    g_splashActive = 0;
}

void CSplashWnd::OnTimer()
{
    if (g_splashActive)
        return;
    // The main window comes forward as the splash goes, but not over a box
    // or menu of the program that is open by then (a prompt a worker shows,
    // a menu of the menu bar): that one stays above the main window with
    // the keys, so that a key pressed meanwhile reaches it and not the main
    // window, which the box holds.
    const bool boxOrMenuOpen = QApplication::activeModalWidget() || QApplication::activePopupWidget();
    for (QWidget* w : QApplication::topLevelWidgets())
    {
        if (w != this && w->inherits("CMainWindow") && w->isVisible() && !boxOrMenuOpen)
        {
            w->raise();
            w->activateWindow();
        }
    }
    m_timer->stop();
    for (CStaticEx*& line : m_lines)
    {
        delete line;
        line = nullptr;
    }
    if (g_splash == this)
        g_splash = nullptr;
    hide();
    deleteLater();
}

void CSplashWnd::paintEvent(QPaintEvent*)
{
    if (m_drawOwnPicture)
    {
        m_picture = DrawOwnPicture();
        m_drawOwnPicture = false;
    }
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.drawImage(m_imageLeft, m_imageTop, m_picture);
}
