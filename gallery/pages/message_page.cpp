// A short message over a page: one with a button, and the plain kind.

#include "gallery.h"

#include "widgets/frame/message_overlay.h"

namespace marigold::gallery {

namespace {

// Builds a fresh scaffold with eight sample rows on each call, so the two overlays never share a
// page.
QWidget *dashboard()
{
    return homeScaffold(QStringLiteral("Dashboard"), sampleList(8, QStringLiteral("Node")));
}

QWidget *messages(const GalleryContext &)
{
    auto *overlay = new MessageOverlay(dashboard());
    overlay->setTopOffset(56);
    // The fields are the id, the text and the button's label; plainMessage() passes an empty label
    // and so gets no button.
    const ShownMessage message{QStringLiteral("m1"),
                               QStringLiteral("The subscription could not be downloaded: the server answered 503. "
                                              "The profile stays as it was until the next sync."),
                               QStringLiteral("Retry")};
    overlay->setMessages({message});
    return overlay;
}

QWidget *plainMessage(const GalleryContext &)
{
    auto *overlay = new MessageOverlay(dashboard());
    overlay->setTopOffset(56);
    overlay->setMessages({ShownMessage{QStringLiteral("m2"), QStringLiteral("Sync successful"), QString()}});
    return overlay;
}

} // namespace

// The entry holds only the builder's address; no widget is made until that function is called.
const GalleryEntry kMessage{QStringLiteral("message"), 46, &messages};
const GalleryEntry kPlainMessage{QStringLiteral("message-plain"), 47, &plainMessage};

} // namespace marigold::gallery
