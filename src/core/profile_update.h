#pragma once

#include "models/profile.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <functional>

namespace marigold {

class Request;

// Asks the core whether a configuration file is usable: the empty text when it
// is, else the core's reason. Throws StateError when the core does not answer.
class ConfigValidator {
public:
    virtual ~ConfigValidator() = default;
    virtual QCoro::Task<QString> validateConfig(QString path) = 0;
};

// True while the caller that asked for a download still wants its result.
using SessionCheck = std::function<bool()>;

// Download, validation and atomic replacement of a profile's file.
class ProfileExtension {
public:
    // Downloads the profile's URL, takes label and quota from the reply headers
    // and saves the body with saveFile.
    static QCoro::Task<Profile> update(Profile profile, SessionCheck isCurrent, ConfigValidator *core, Request *request);
    // Validates the bytes in a private temporary folder, then, while the session
    // is still current, moves them over <home>/profiles/<id>.yaml in one step.
    // The stored file is either the old one or the complete new one.
    static QCoro::Task<Profile> saveFile(Profile profile, QByteArray bytes, SessionCheck isCurrent, ConfigValidator *core);
    // Throws ProfileConfigException when the stored file is missing, empty or refused.
    static QCoro::Task<void> validateLocalConfig(Profile profile, ConfigValidator *core);

    // The validation of one file, as used by both.
    static QCoro::Task<void> validateFile(QString path, ConfigValidator *core);
};

} // namespace marigold
