/*
 * Runs the message box, file dialog, help box, small widgets and splash window as live Qt widgets
 * and checks what they return, show and paint. Modal boxes are answered by zero-delay timers
 * queued before Show blocks; the splash is steered by setting named events while WaitUntil keeps
 * the event loop turning. The tests share process-wide state, such as the instrument values, the
 * input lock, the About box title and the splash flag, so they put it back or clear it for the
 * tests that follow.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "model/instrumentvalues.h"
#include "platform/event.h"
#include "platform/inputlock.h"
#include "platform/messagebox.h"
#include "ui/allpassflag.h"
#include "ui/dmessagebox.h"
#include "ui/help.h"
#include "ui/inputlockfilter.h"
#include "ui/simplefiledialog.h"
#include "ui/splashwnd.h"
#include "ui/staticex.h"
#include "uitest.h"
#include "waitlimit.h"

namespace
{

using Buttons = std::vector<std::pair<int, std::string>>;

TEST(MessageBox, ButtonTextsByTypeAndCaption)
{
    using namespace platform;
    EnsureApp();
    // Text and code are separate things: a yes/no box reads OK and Cancel, yet still answers with
    // kIdYes and kIdNo.
    EXPECT_EQ(CdMessageBox::Buttons("Notice", kMbYesNo), (Buttons{{kIdYes, "OK"}, {kIdNo, "Cancel"}}));
    EXPECT_EQ(CdMessageBox::Buttons("Notice", kMbOk), (Buttons{{kIdOk, "OK"}}));
    EXPECT_EQ(CdMessageBox::Buttons("Notice", kMbOkCancel), (Buttons{{kIdOk, "OK"}, {kIdCancel, "Cancel"}}));
    EXPECT_EQ(CdMessageBox::Buttons("Replace or Rename", 0x23),
              (Buttons{{kIdYes, "Replace"}, {kIdNo, "Rename"}, {kIdCancel, "Cancel"}}));
}

// Presses the button with this text once the box is up.
void PressLater(CdMessageBox& box, const QString& text)
{
    // Must be called before Show: the timer fires once the box's own event loop runs. The box is
    // captured by reference and has to live until then, while the text is copied.
    QTimer::singleShot(0,
                       [&box, text]
                       {
                           // A text that matches no button clicks nothing, and Show would go on
                           // waiting.
                           for (QAbstractButton* b : box.Box().buttons())
                               if (b->text() == text)
                                   b->click();
                       });
}

TEST(MessageBox, AnswersAreTheSystemCodes)
{
    using namespace platform;
    EnsureApp();
    {
        CdMessageBox box("Overwrite?", "Notice", kMbYesNo);
        PressLater(box, "OK");
        EXPECT_EQ(box.Show(), kIdYes);
    }
    {
        CdMessageBox box("Overwrite?", "Notice", kMbYesNo);
        PressLater(box, "Cancel");
        EXPECT_EQ(box.Show(), kIdNo);
    }
    for (const auto& [text, id] :
         {std::pair{"Replace", kIdYes}, std::pair{"Rename", kIdNo}, std::pair{"Cancel", kIdCancel}})
    {
        CdMessageBox box("State1 exists", "Replace or Rename", 0x23);
        PressLater(box, text);
        EXPECT_EQ(box.Show(), id) << text;
    }
    {
        CdMessageBox box("Done", "Notice", kMbOk);
        PressLater(box, "OK");
        EXPECT_EQ(box.Show(), kIdOk);
    }
}

// A box raised while a remote client holds the front panel can be answered:
// modal, it would otherwise keep the Local key out of reach.
TEST(MessageBox, AnswerableUnderTheRemoteTakeover)
{
    using namespace platform;
    EnsureApp();
    InstallInputLockFilter();
    // The lock is set before the box goes up, so the click below arrives while the remote side
    // holds the panel.
    SetInputLock(InputLockTarget::Remote);
    CdMessageBox box("Sending scan parameters failed!", "Notice", kMbOkCancel);
    QTimer::singleShot(0,
                       [&box]
                       {
                           for (QAbstractButton* b : box.Box().buttons())
                               if (b->text() == "OK")
                               {
                                   // Real mouse events are sent because click() would work the
                                   // button without any, leaving an event filter nothing to hold
                                   // back. The point lies just inside the button's corner.
                                   const QPointF at(2, 2);
                                   QMouseEvent down(QEvent::MouseButtonPress, at, b->mapToGlobal(at),
                                                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                                   // The release names the left button as the cause but reports no
                                   // button held, as Qt does once the last one is up.
                                   QMouseEvent up(QEvent::MouseButtonRelease, at, b->mapToGlobal(at),
                                                  Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                                   QCoreApplication::sendEvent(b, &down);
                                   QCoreApplication::sendEvent(b, &up);
                               }
                           // A click the lock held back leaves the box open: the test ends it.
                           if (box.Box().isVisible())
                               box.Box().reject();
                       });
    const int answer = box.Show();
    // Cleared before the check, so the tests that follow start without the lock whatever the
    // answer was.
    ClearInputLock(InputLockTarget::Remote);
    EXPECT_EQ(answer, kIdOk);
}

TEST(FileDialog, FiltersAndMode)
{
    EnsureApp();
    // The input is a list of description and pattern pairs split by bars; the result is Qt's form,
    // joined by double semicolons. A description that already ends in its pattern is kept, while a
    // bare one such as "CSV" gets the pattern added in brackets.
    EXPECT_EQ(FileDialogFilter("Touchstone (*.s2p)|*.s2p|All Files (*.*)|*.*||").toStdString(),
              "Touchstone (*.s2p);;All Files (*.*)");
    EXPECT_EQ(FileDialogFilter("CSV|*.csv||").toStdString(), "CSV (*.csv)");
    EXPECT_EQ(FileDialogFilter("").toStdString(), "");
    CSimpleFileDialog save(false, "s2p", "trace.s2p", "Touchstone (*.s2p)|*.s2p||");
    EXPECT_EQ(save.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_TRUE(save.testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(save.defaultSuffix(), "s2p");
    CSimpleFileDialog open(true, "", "", "");
    EXPECT_EQ(open.fileMode(), QFileDialog::ExistingFile);
}

TEST(FileDialog, KeepOnScreenMovesAndShrinksIntoTheScreen)
{
    struct Case
    {
        QRect frame, screen, want;
    };
    // The second screen starts at x = 1366, right where the first one ends, so the two lie side by
    // side without overlap.
    const QRect small(0, 0, 1366, 768), right(1366, 0, 1024, 600);
    // In the third case the right edge, 1000 + 600 = 1600, passes 1366, so x becomes 1366 - 600 =
    // 766; the bottom, 500 + 450 = 950, passes 768, so y becomes 768 - 450 = 318. The size changes
    // just where the frame is larger than the screen.
    const Case cases[] = {
        {QRect(0, -120, 600, 450), small, QRect(0, 0, 600, 450)},       // above the top
        {QRect(0, 100, 600, 450), small, QRect(0, 100, 600, 450)},      // already on it
        {QRect(1000, 500, 600, 450), small, QRect(766, 318, 600, 450)}, // past right and bottom
        {QRect(-50, -120, 1500, 900), small, small},                    // larger: shrunk
        {QRect(1366, -120, 600, 450), right, QRect(1366, 0, 600, 450)}, // a second screen
        {QRect(0, -120, 600, 450), right, QRect(1366, 0, 600, 450)},    // onto the main window's screen
        {QRect(0, -120, 600, 450), QRect(), QRect(0, -120, 600, 450)},  // no screen known
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeepOnScreen(c.frame, c.screen), c.want) << c.frame.x() << "," << c.frame.y();
}

TEST(FileDialog, OpenAndSaveDialogsStayOnTheMainWindowsScreen)
{
    EnsureApp();
    QWidget main;
    const QRect screen = main.screen()->availableGeometry();
    // With the main window at the screen's top there is no room for a dialog 120 px higher, so the
    // first show has to end at the screen's top edge.
    main.setGeometry(screen);
    main.show();
    for (bool open : {false, true})
    {
        SCOPED_TRACE(open ? "open" : "save");
        CSimpleFileDialog dialog(open, "sta", "*.sta", "State Files (*.sta)|*.sta||", &main);
        dialog.show();
        EXPECT_TRUE(screen.contains(dialog.frameGeometry()));
        EXPECT_EQ(dialog.frameGeometry().left(), main.geometry().left());
        EXPECT_EQ(dialog.frameGeometry().top(), screen.top());
        dialog.hide();
        // Lower down, the main window keeps the dialog 120 px above its top.
        main.move(screen.left(), screen.top() + 200);
        // The main window now sits 200 px lower, which leaves room for the 120 px, and the
        // position must be worked out anew on this second show.
        dialog.show();
        EXPECT_EQ(dialog.frameGeometry().top(), main.geometry().top() - 120);
        dialog.hide();
        // Back to the full screen, since the next round expects the dialog at the screen's top
        // again.
        main.setGeometry(screen);
    }
}

TEST(HelpBox, TextsAndOneAtATime)
{
    EnsureApp();
    // Clearing comes first: the copy below brings five characters without a terminator, and the
    // zeros left behind them end the string. Both happen before the box is built, because its
    // label is checked before it is shown.
    std::memset(Instrument().versionBlock, 0, sizeof Instrument().versionBlock);
    std::memcpy(Instrument().versionBlock + 64, "2.0.7", 5);
    CHelp help;
    EXPECT_EQ(help.windowTitle(), "Help");
    EXPECT_EQ(help.VersionLabel()->text().toStdString(), "V1.1.3.15\t  FW:2.0.7");
    EXPECT_EQ(CHelp::VersionLine(""), "V1.1.3.15\t  FW:");
    EXPECT_EQ(help.CompanyLabel()->text(), "Norvane Technologies ");
    EXPECT_EQ(help.OkButton()->text(), "OK");
    // A box that is built but not yet shown does not count as open.
    EXPECT_FALSE(IsHelpBoxOpen());
    help.show();
    // The picture is written just when the environment variable names a folder; the checks do not
    // depend on it.
    if (const char* dir = std::getenv("ORVIX_UI_SNAPSHOT_DIR"))
        help.grab().save(QString("%1/help.png").arg(dir));
    EXPECT_TRUE(IsHelpBoxOpen());
    EXPECT_TRUE(CloseOpenAboutBox());
    EXPECT_FALSE(help.isVisible());
    // The second call finds nothing open and reports that, so the result tells whether a box was
    // closed.
    EXPECT_FALSE(CloseOpenAboutBox());

    // The main window's About box closes the same way.
    g_AboutBoxTitle = "About R7402K";
    // A plain dialog stands in for the About box: its window title, equal to g_AboutBoxTitle, is
    // the one thing that links the two.
    QDialog about;
    about.setWindowTitle("About R7402K");
    about.show();
    EXPECT_TRUE(CloseOpenAboutBox());
    EXPECT_FALSE(about.isVisible());
    g_AboutBoxTitle.clear();
    std::memset(Instrument().versionBlock, 0, sizeof Instrument().versionBlock);
}

TEST(SmallWidgets, TransparentTextLeavesNoRemains)
{
    EnsureApp();
    // A parent that paints a picture (a gradient) under the text.
    struct Picture : QWidget
    {
        // A gradient differs from column to column, so a background filled with one flat colour
        // would show up in the comparison.
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            QLinearGradient g(0, 0, width(), 0);
            g.setColorAt(0, Qt::yellow);
            g.setColorAt(1, Qt::cyan);
            p.fillRect(rect(), g);
        }
    } picture;
    picture.resize(400, 60);
    CStaticEx line(&picture);
    line.setGeometry(10, 10, 380, 40);
    QFont font("Arial");
    font.setPixelSize(24);
    line.setFont(font);
    // Taken before any text is set, as the reference for the untouched picture.
    const QImage empty = picture.grab().toImage();
    line.SetText("Initializing interface module is completed!");
    line.SetText("Short");
    QCoreApplication::processEvents();
    const QImage shorter = picture.grab().toImage();
    // Right of the short text everything is the picture again.
    EXPECT_EQ(shorter.copy(200, 0, 200, 60), empty.copy(200, 0, 200, 60));
    // The left part must differ; otherwise the check above would also pass if no text were painted
    // at all.
    EXPECT_NE(shorter.copy(10, 10, 100, 40), empty.copy(10, 10, 100, 40));
}

TEST(SmallWidgets, FailFlag)
{
    EnsureApp();
    CDlg_AllPassFlag flag;
    flag.resize(300, 130);
    const QImage image = flag.grab().toImage();
    EXPECT_EQ(image.pixelColor(0, 0), QColor(0, 0, 0));
    EXPECT_EQ(image.pixelColor(1, 1), QColor(255, 255, 255));
    EXPECT_EQ(image.pixelColor(299, 129), QColor(255, 255, 255));
    EXPECT_EQ(image.pixelColor(5, 60), QColor(0, 0, 0));
    int red = 0;
    // Counts pure red pixels, so blended edges of the letters are left out. The limit of 2000 is
    // about 5 % of the 300 x 130 = 39000 pixels, which leaves room for differences between fonts.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            red += image.pixelColor(x, y) == QColor(255, 0, 0);
    EXPECT_GT(red, 2000);
    if (const char* dir = std::getenv("ORVIX_UI_SNAPSHOT_DIR"))
        image.save(QString("%1/fail.png").arg(dir));
}

// Gives the splash tests a fast frame pace, the two events the splash waits for and a restored
// connection value. AppFirst is a base and not a member, so it is constructed before the event
// handles and before SetUp runs.
class SplashTest : public ::testing::Test, private AppFirst
{
  protected:
    void SetUp() override
    {
        CSplashWnd::SetFrameDelay(1);
        connectEnd = platform::CreateEvent("ConnectEndEvent", false);
        initOk = platform::CreateEvent("InitOKEvent", false);
        // An event still set from an earlier test would let the splash move on before the test
        // wants it to.
        connectEnd->Reset();
        initOk->Reset();
        saved = Instrument().connected;
    }
    void TearDown() override
    {
        // Runs after a failed ASSERT too, when the splash may still be up; left alone, it would be
        // the Current() of the next test.
        if (CSplashWnd* splash = CSplashWnd::Current())
            delete splash;
        SetSplashActive(0);
        CSplashWnd::SetFrameDelay(CSplashWnd::kFrameDelayMs);
        Instrument().connected = saved;
    }
    // Waits by running the event loop in 5 ms steps, since the splash's timers and paints need
    // this thread. A plain sleep would stop the very thing being waited for.
    static bool WaitUntil(const std::function<bool()>& done, int ms = kWaitLimitMs)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QTest::qWait(5);
        // Asked once more after the loop, so a condition met in the last step still counts.
        return done();
    }

    platform::EventHandle connectEnd;
    platform::EventHandle initOk;
    unsigned char saved = 0;
};

TEST_F(SplashTest, FrameTexts)
{
    EXPECT_EQ(CSplashWnd::FrameText(0, 1), "Connecting  .  ");
    EXPECT_EQ(CSplashWnd::FrameText(1, 3), "Config system parameters .. ");
    EXPECT_EQ(CSplashWnd::FrameText(2, 8), "Initializing RF module ...");
    EXPECT_EQ(CSplashWnd::FrameText(9, 9), "Initializing interface module .  ");
    EXPECT_EQ(CSplashWnd::CompletedText(0), "Connecting  is completed!");
}

TEST_F(SplashTest, OnlyWhenActiveAndWithAPicture)
{
    // Two separate reasons for a 0: first the flag is clear although the picture exists, then the
    // flag is set but the picture id is unknown. Neither may leave a splash behind.
    SetSplashActive(0);
    EXPECT_EQ(CSplashWnd::ShowSplash(5, kSplashPictureId, nullptr), 0);
    SetSplashActive(1);
    EXPECT_EQ(CSplashWnd::ShowSplash(5, 999, nullptr), 0); // no such picture
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
}

TEST_F(SplashTest, WithoutAnInstrumentClosesWhenTheConnectionEnds)
{
    Instrument().connected = 0;
    SetSplashActive(1);
    ASSERT_EQ(CSplashWnd::ShowSplash(5, kSplashPictureId, nullptr), 1);
    CSplashWnd* splash = CSplashWnd::Current();
    ASSERT_NE(splash, nullptr);
    const QPoint image = splash->ImagePos();
    EXPECT_EQ(splash->LineRect(0), QRect(image.x() + 350, image.y() + 350, 500, 40));
    // 534 is 350 + 4 x 46, so evenly spaced lines lie 46 px apart, 6 px more than their height of
    // 40.
    EXPECT_EQ(splash->LineRect(4).top(), image.y() + 534);
    ASSERT_TRUE(WaitUntil([&] { return splash->LineText(0).startsWith("Connecting  ."); }));
    // At 1 ms a frame this is time for many frames, so a splash that did not wait for the
    // connection would have moved on.
    QTest::qWait(30);
    EXPECT_NE(CSplashWnd::Current(), nullptr); // still waiting for the connection
    connectEnd->Set();
    // Asks Current() and not the local pointer, which dangles once the splash has destroyed
    // itself.
    EXPECT_TRUE(WaitUntil([] { return CSplashWnd::Current() == nullptr; }));
    EXPECT_EQ(CSplashWnd::ShowSplash(5, kSplashPictureId, nullptr), 0) << "the flag is clear";
}

// At the program's end a splash still up (start-up stopped while it waited
// for the connection) goes with its thread.
TEST_F(SplashTest, TheProgramsEndDestroysASplashStillUp)
{
    Instrument().connected = 0;
    SetSplashActive(1);
    ASSERT_EQ(CSplashWnd::ShowSplash(5, kSplashPictureId, nullptr), 1);
    // A QPointer turns null when its object is destroyed, so the check below can tell deletion
    // from mere hiding.
    QPointer<CSplashWnd> shown = CSplashWnd::Current();
    ASSERT_TRUE(WaitUntil([&] { return shown->LineText(0).startsWith("Connecting  ."); }));
    CSplashWnd::EndSplash();
    EXPECT_TRUE(shown.isNull());
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    CSplashWnd::EndSplash(); // none left: nothing to do
}

// The texts the splash's first line is painted with, noted on the
// interface thread as each paint arrives.
class LinePaints : public QObject
{
  public:
    // Installed on the application, the filter sees the paints of the splash's labels without
    // needing pointers to them.
    explicit LinePaints(CSplashWnd* splash) : m_splash(splash) { qApp->installEventFilter(this); }
    ~LinePaints() override { qApp->removeEventFilter(this); }
    size_t DistinctTexts() const
    {
        // The step's thread asks for the count while the interface thread may be adding a text, so
        // both sides take the lock.
        std::lock_guard hold(m_lock);
        return m_texts.size();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The splash pointer is compared but not followed, so the filter does not need the splash
        // to be alive.
        if (event->type() == QEvent::Paint && watched->parent() == m_splash)
            if (auto* label = qobject_cast<CStaticEx*>(watched);
                label && label->text().startsWith("Connecting"))
            {
                std::lock_guard hold(m_lock);
                // A set keeps one copy of a text, so repaints of the same frame do not pass for
                // animation.
                m_texts.insert(label->text().toStdString());
            }
        // False passes the event on; true would swallow the paint and leave the label blank.
        return false;
    }

  private:
    CSplashWnd* m_splash;
    mutable std::mutex m_lock;
    std::set<std::string> m_texts;
};

TEST_F(SplashTest, KeepsAnimatingWhileAStartUpStepRunsBesideIt)
{
    Instrument().connected = 0;
    SetSplashActive(1);
    // The program's own frame pace: the first line animates for 30 frames,
    // and a busy machine must still find the interface thread painting two
    // of them within that time.
    CSplashWnd::SetFrameDelay(CSplashWnd::kFrameDelayMs);
    ASSERT_EQ(CSplashWnd::ShowSplash(5, kSplashPictureId, nullptr), 1);
    // Created after ShowSplash, because it needs the current splash to tell its labels from other
    // widgets.
    LinePaints paints(CSplashWnd::Current());
    // The step ends once the line has been painted with two animation
    // frames: only an interface thread left free by the step paints them.
    bool animated = false;
    CSplashWnd::RunBeside(
        [&]
        {
            // The time limit makes a blocked interface thread fail the test instead of hanging it.
            const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitLimitMs);
            while (paints.DistinctTexts() < 2 && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            animated = paints.DistinctTexts() >= 2;
        });
    // The step writes this local through a reference, so RunBeside has to wait for the step's end
    // before it returns.
    EXPECT_TRUE(animated);
    // An exception thrown in the step must reach the caller of RunBeside and not end the program
    // on another thread.
    EXPECT_THROW(CSplashWnd::RunBeside([] { throw std::runtime_error("step failed"); }), std::runtime_error);
    connectEnd->Set();
    EXPECT_TRUE(WaitUntil([] { return CSplashWnd::Current() == nullptr; }));
    // Without the splash the step runs on the caller's thread.
    std::thread::id ranOn;
    CSplashWnd::RunBeside([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(SplashTest, WithAnInstrumentWaitsForTheMainWindow)
{
    Instrument().connected = 1;
    SetSplashActive(1);
    ASSERT_EQ(CSplashWnd::ShowSplash(5, kSplashPictureId, nullptr), 1);
    CSplashWnd* splash = CSplashWnd::Current();
    // With an instrument connected, this event alone does not close the splash: it works through
    // its lines and then waits at the last one for initOk.
    connectEnd->Set();
    ASSERT_TRUE(WaitUntil([&] { return splash->LineText(3) == "Initializing DSP module is completed!"; }));
    EXPECT_EQ(splash->LineText(0), "Connecting  is completed!");
    EXPECT_EQ(splash->LineText(1), "Config system parameters is completed!");
    EXPECT_TRUE(WaitUntil([&] { return splash->LineText(4).startsWith("Initializing interface module ."); }));
    EXPECT_EQ(CSplashWnd::Current(), splash);
    if (const char* dir = std::getenv("ORVIX_UI_SNAPSHOT_DIR"))
        splash->grab().save(QString("%1/splash.png").arg(dir));
    initOk->Set();
    EXPECT_TRUE(WaitUntil([] { return CSplashWnd::Current() == nullptr; }));
}

} // namespace
