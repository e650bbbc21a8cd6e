#pragma once

#include "models/enums.h"
#include "widgets/value_toggle.h"

#include <QAbstractButton>
#include <QWidget>

class QVariantAnimation;

namespace marigold {

class StateLayer;

// A keyword chip: its label and a control that asks for its deletion.
class CommonChip : public QWidget {
    Q_OBJECT
public:
    explicit CommonChip(QString label, ChipType type = ChipType::delete_, QWidget *parent = nullptr);

    [[nodiscard]] const QString &label() const { return _label; }
    [[nodiscard]] ChipType type() const { return _type; }
    [[nodiscard]] QAbstractButton *deleteButton() const { return _delete; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString _label;
    ChipType _type;
    QAbstractButton *_delete;
};

// A round check box.
class CommonCheckBox : public ValueToggle {
    Q_OBJECT
public:
    explicit CommonCheckBox(bool value = false, QWidget *parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A check mark in a circle of the inverse primary colour; colour changes
// fade over 200 ms.
class SelectIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIconSize = 16;
    static constexpr int kPadding = 4;

    explicit SelectIcon(QWidget *parent = nullptr);

    [[nodiscard]] QColor fillColor() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVariantAnimation *_fill;
};

// Keeps its child alive while a lazily built list has scrolled it away, as
// long as the keep flag is set. A list asks `keepsAlive` of a row before it
// lets the row go, and listens to `keepChanged`.
class KeepScope : public QWidget {
    Q_OBJECT
public:
    explicit KeepScope(QWidget *child, bool keep = true, QWidget *parent = nullptr);

    [[nodiscard]] bool keep() const { return _keep; }
    void setKeep(bool keep);

    // Whether anything in the row asks to be kept.
    [[nodiscard]] static bool keepsAlive(const QWidget *row);

Q_SIGNALS:
    void keepChanged(bool keep);

private:
    bool _keep;
};

// While inactive its child is drawn as usual but takes no pointer input.
class ActivateBox : public QWidget {
    Q_OBJECT
public:
    explicit ActivateBox(QWidget *child, bool active = true, QWidget *parent = nullptr);

    [[nodiscard]] bool isActive() const { return _active; }
    void setActive(bool active);

private:
    QWidget *_child;
    bool _active = true;
};

} // namespace marigold
