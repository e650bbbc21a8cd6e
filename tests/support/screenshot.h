#pragma once

#include <QDir>
#include <QImage>
#include <QString>

namespace marigold::test {

// Saves a picture for a person to look at, under $MARIGOLD_SCREENSHOT_DIR;
// without it, nothing. False when it could not be written.
inline bool keepScreenshot(const QImage &image, const QString &name)
{
    const QString dir = qEnvironmentVariable("MARIGOLD_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return true;
    QDir().mkpath(dir);
    return image.save(QDir(dir).filePath(name));
}

} // namespace marigold::test
