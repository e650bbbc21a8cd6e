#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace marigold::test {

// A fresh home folder for one test: the standard data, config and cache
// locations point into a temporary directory that is removed afterwards.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;

    [[nodiscard]] QString path() const { return _dir.path(); }
    [[nodiscard]] QString dataPath() const;

private:
    QTemporaryDir _dir;
    QByteArray _oldData, _oldConfig, _oldCache;
};

} // namespace marigold::test
