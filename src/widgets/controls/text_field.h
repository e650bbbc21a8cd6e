#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QTextEdit;
class QVariantAnimation;

namespace marigold {

class CommonIconButton;

// Checks a field's text: an error text to show, or none when it is fine.
using Validator = std::function<std::optional<QString>(const QString &text)>;

struct TextFieldProps {
    QString text{};
    std::optional<QString> labelText{};
    std::optional<QString> hintText{};
    std::optional<QString> suffixText{};
    Validator validator{};
    // At most this many characters; the field then shows its counter.
    std::optional<int> maxLength{};
    int minLines = 1;
    int maxLines = 1;
    // Enter submits; otherwise it starts a new line.
    bool submitOnEnter = true;
    // A password: one line, masked until the eye button at its end shows it.
    // Its text is wiped when the field goes.
    bool obscureText = false;
};

// Where the parts of an outlined field sit, for a width and a number of
// text lines.
struct TextFieldGeometry {
    QRectF outline;
    QRectF editor;
    QRectF helper; // error text or counter, under the outline; empty when neither
    double height = 0;
};
[[nodiscard]] TextFieldGeometry textFieldGeometry(double width, double lineHeight, int lines, double suffixWidth,
                                                  double helperHeight);

// An outlined text field: a label that floats onto the border, hint,
// suffix, counter, and the validator's error under it. The text is checked
// on every edit once the user has typed, and on `validate`.
class CommonTextField : public QWidget {
    Q_OBJECT
public:
    explicit CommonTextField(TextFieldProps props, QWidget *parent = nullptr);
    ~CommonTextField() override;

    [[nodiscard]] QString text() const;
    void setText(const QString &text);
    // Runs the validator and shows its error; true when there is none.
    bool validate();
    [[nodiscard]] const std::optional<QString> &errorText() const { return _error; }
    // The widget the text is typed into.
    [[nodiscard]] QWidget *editor() const;
    // A password field's text is masked while obscured.
    [[nodiscard]] bool isObscured() const;
    void setObscured(bool obscured);
    // The eye button of a password field; null otherwise.
    [[nodiscard]] CommonIconButton *obscureToggle() const { return _eye; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

Q_SIGNALS:
    void submitted();
    void textChanged(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _applyTheme();
    void _onEdited();
    void _refreshFloat();
    [[nodiscard]] int _linesFor(double editorWidth) const;
    [[nodiscard]] double _lineHeight() const;
    [[nodiscard]] double _suffixWidth() const;
    [[nodiscard]] double _helperHeight() const;
    [[nodiscard]] TextFieldGeometry _geometry(double width) const;

    TextFieldProps _props;
    // One of the two: many lines, or a password's one.
    QTextEdit *_editor = nullptr;
    QLineEdit *_line = nullptr;
    CommonIconButton *_eye = nullptr;
    QVariantAnimation *_float;
    std::optional<QString> _error;
    bool _interacted = false;
    bool _settingText = false;
};

} // namespace marigold
