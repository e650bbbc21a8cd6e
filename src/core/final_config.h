#pragma once

#include "common/errors.h"

#include <QCoroTask>
#include <QString>

#include <stdexcept>

namespace marigold {

struct MakeRealProfileState;
template<typename A, typename B>
struct VM2;

// The profile has a shape the merge cannot work with ("tun" that is no map,
// rules that are not texts, ...).
struct ProfileShapeError : Error {
    using Error::Error;
};

// The YAML text of the final configuration and the lowercase hex MD5 of its
// UTF-8 bytes.
using RealProfile = VM2<QString, QString>;

// The merge, on the calling thread. Equal inputs give byte-identical text.
// Throws ProfileShapeError, or the ArgumentError of a profile rule line that
// cannot be read while the MATCH target is looked up.
[[nodiscard]] RealProfile makeRealProfile(MakeRealProfileState state);

// The same on a worker thread, on its own copy of the input.
QCoro::Task<RealProfile> makeRealProfileTask(MakeRealProfileState state);

} // namespace marigold
