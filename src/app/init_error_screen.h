#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace marigold {

// The only page after a failed start: the error and its stack trace, both
// selectable, and a button that copies them. There is no way on from here.
class InitErrorScreen : public QWidget {
    Q_OBJECT
public:
    InitErrorScreen(QString error, QString stackTrace, QWidget *parent = nullptr);

    // "=== ERROR ===\n<error>\n\n=== STACK TRACE ===\n<stack trace>"
    [[nodiscard]] static QString details(const QString &error, const QString &stackTrace);
    // Puts the details on the clipboard and says so for 2 s.
    void copyDetails();

    [[nodiscard]] QPushButton *copyButton() const { return _copy; }
    [[nodiscard]] QLabel *notice() const { return _notice; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _placeFloating();

    QString _error;
    QString _stackTrace;
    QPushButton *_copy;
    QLabel *_notice;
};

} // namespace marigold
