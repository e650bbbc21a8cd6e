#pragma once

#include "widgets/frame/sheets.h"

#include <QWidget>

#include <optional>

namespace marigold {

class CommonScaffold;

// The frame of a sheet's content, drawn for the form it is shown in: a page
// with a back button, a side sheet with a close button, or a bottom sheet
// with a drag handle and a filled close button.
class AdaptiveSheetScaffold : public QWidget {
    Q_OBJECT
public:
    AdaptiveSheetScaffold(const QString &title, QWidget *body, QWidget *parent = nullptr);

    // The form, from the nearest provider once placed; a page without one.
    [[nodiscard]] SheetType sheetType();
    [[nodiscard]] QWidget *body() const { return _body; }
    // The scaffold of the page and side-sheet forms.
    [[nodiscard]] CommonScaffold *scaffold() const { return _scaffold; }
    [[nodiscard]] QWidget *closeButton() const { return _close; }

protected:
    bool event(QEvent *event) override;

private:
    void _build();

    QString _title;
    QWidget *_body;
    std::optional<SheetType> _type;
    CommonScaffold *_scaffold = nullptr;
    QWidget *_close = nullptr;
};

} // namespace marigold
