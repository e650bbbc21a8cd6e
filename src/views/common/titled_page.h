#pragma once

// A page in a scaffold whose title is read again when the language changes.

#include "widgets/frame/scaffold.h"

#include <QWidget>

#include <functional>

namespace marigold {

class TitledPage : public QWidget {
    Q_OBJECT
public:
    using Title = std::function<QString()>;

    TitledPage(Title title, QWidget *body, ScaffoldProps props = {}, QWidget *parent = nullptr);

    [[nodiscard]] CommonScaffold *scaffold() const { return _scaffold; }

protected:
    void changeEvent(QEvent *event) override;

private:
    Title _title;
    CommonScaffold *_scaffold;
};

// A page of a screen still to come: its title and nothing else.
[[nodiscard]] QWidget *placeholderPage(TitledPage::Title title);

} // namespace marigold
