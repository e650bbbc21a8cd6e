#pragma once

#include "models/codec.h"
#include "models/patch_vozid_config.h"
#include "models/rule.h"

#include <QCoroTask>
#include <QString>

#include <stdexcept>
#include <utility>

namespace marigold {

// Input of the final configuration: a profile as the core read it (after its
// override script), and everything laid over it.
struct MakeRealProfileState {
    static constexpr std::string_view typeName = "MakeRealProfileState";

    QString profilesPath;
    qint64 profileId = 0;
    Json rawConfig = Json::object();
    PatchVozidConfig realPatchConfig;
    bool overrideDns = false;
    bool appendSystemDns = false;
    QList<ProxyGroup> proxyGroups;
    QList<Rule> rules;
    QList<Rule> addedRules;
    QString defaultUA;

    bool operator==(const MakeRealProfileState &) const = default;
};

// The profile has a shape the merge cannot work with ("tun" that is no map,
// rules that are not texts, ...).
struct ProfileShapeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The YAML text of the final configuration and the lowercase hex MD5 of its
// UTF-8 bytes.
using RealProfile = std::pair<QString, QString>;

// The merge, on the calling thread. Equal inputs give byte-identical text.
// Throws ProfileShapeError, or the ArgumentError of a profile rule line that
// cannot be read while the MATCH target is looked up.
[[nodiscard]] RealProfile makeRealProfile(MakeRealProfileState state);

// The same on a worker thread, on its own copy of the input.
QCoro::Task<RealProfile> makeRealProfileTask(MakeRealProfileState state);

} // namespace marigold
