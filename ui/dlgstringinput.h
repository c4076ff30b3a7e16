#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>
#include <array>
#include <functional>
#include <string>

class QLineEdit;

// Key indexes of the on-screen keyboard: 0..47 characters, then BS, Shift
// and Enter.
constexpr int kStringKeyCount = 51;
constexpr int kKeyBackspace = 48;
constexpr int kKeyShift = 49;
constexpr int kKeyEnter = 50;

// The character of key i (0..47) in the lower (shift 0) or upper row.
char StringKeyChar(int key, bool shift);
// The label of key i ("BS", "Shift", "Enter" for the special keys).
std::string StringKeyLabel(int key, bool shift);

// Where everything sits in a client rectangle (left and top 0) of width R
// and height B: wide from 900 px, medium from 380, narrow below.
struct StringInputLayout
{
    enum Kind
    {
        Wide,
        Medium,
        Narrow,
    };
    Kind kind = Wide;
    int columns = 27;
    int rows = 2;
    double keyWidth = 0;
    double keyHeight = 0;
    int labelFontSize = 0;
    std::array<QRect, kStringKeyCount> keys{};
    std::array<QRect, 2> fillers{}; // only in the narrow layout
    QRect edit;
};
StringInputLayout ComputeStringInputLayout(int width, int height, int titleTextWidth);

// The text an edit holds after a key of the on-screen keyboard: the
// selection [selStart, selEnd) replaced by a character, or a backspace.
struct TextEditResult
{
    std::string text;
    int caret;
};
TextEditResult TypeCharacter(const std::string& text, int selStart, int selEnd, char c);
TextEditResult Backspace(const std::string& text, int selStart, int selEnd, int caret);

// Where an entered text goes in one mode.
struct StringInputTarget
{
    // The text the panel opens with (slot: the state key of mode 2).
    std::function<std::string(int slot)> text;
    std::function<void(int slot, const std::string& text)> apply;
};

// The panel for entering a short text without a keyboard: a title, a
// one-line edit and 51 keys. Modes: 0 the active channel's title, 2 a state
// key's name, 3 a calibration kit's name, 4 a calibration standard's label.
// Enter hands the text to the mode's target; Esc closes without a change.
class CDlgStringInput : public QWidget
{
    Q_OBJECT

  public:
    explicit CDlgStringInput(int mode = 0, QWidget* parent = nullptr);
    ~CDlgStringInput() override;

    void SetTitle(const std::string& title);
    std::string GetTitle() const { return m_title; }
    void SetMode(int mode) { m_mode = mode; }
    int GetMode() const { return m_mode; }
    void SetStateSlot(int slot) { m_slot = slot; }
    // The pages and the main window say where each mode's text goes.
    void SetModeTarget(int mode, StringInputTarget target);

    void ApplyText();
    void CloseInput();

    // A press of the on-screen key i, as the mouse does it.
    void PressKey(int key);
    int GetShift() const { return m_shift; }
    int GetPressedKey() const { return m_pressedKey; }
    QLineEdit& Edit() { return *m_edit; }
    StringInputLayout Layout() const;

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool HandleKey(int code);
    const StringInputTarget* Target() const;
    int TitleTextWidth() const;
    QFont TitleFont() const;
    void PlaceEdit();

    int m_mode;
    int m_slot = 0;
    int m_shift = 0;
    std::array<QRect, kStringKeyCount> m_keys{};
    std::array<QRect, 2> m_fillers{};
    int m_pressedKey = -1;
    int m_lastKey = -1;
    std::string m_title = "Title Label";
    int m_pressedFlag = 0;
    QLineEdit* m_edit = nullptr;
    std::string m_lastText;
    std::array<QImage, 4> m_images;
    std::array<StringInputTarget, 5> m_targets;
};
