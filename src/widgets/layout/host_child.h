#pragma once

class QWidget;

namespace marigold {

// Lays one child over the whole of `host`, with no margins: the shape of
// every wrapper that only marks a place in the widget tree.
void hostChild(QWidget *host, QWidget *child);

} // namespace marigold
