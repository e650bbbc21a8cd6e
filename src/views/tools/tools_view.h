#pragma once

// The tools tab's page: the entry to every settings screen. The "Settings"
// section is always there; the "Advanced" one only in developer mode.

#include "views/common/titled_page.h"

#include <QStringList>

class QScrollArea;

namespace marigold {

class StateContainer;

// The languages the language row offers after Default (no stored locale).
[[nodiscard]] QStringList languageOptions();
// The option the language row marks for a stored locale: "" for none, the
// option naming the same locale, or none when no option does.
[[nodiscard]] std::optional<QString> markedLanguage(const std::optional<QString> &stored);

class ToolsView : public TitledPage {
    Q_OBJECT
public:
    explicit ToolsView(StateContainer &container, QWidget *parent = nullptr);

    [[nodiscard]] QScrollArea *list() const { return _list; }
    // The column of section headers, rows and dividers.
    [[nodiscard]] QWidget *content() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    ToolsView(StateContainer &container, QScrollArea *list, QWidget *parent);
    void _rebuild();

    StateContainer &_container;
    QScrollArea *_list;
};

} // namespace marigold
