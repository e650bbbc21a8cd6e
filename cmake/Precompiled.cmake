# Headers that nearly every unit parses: precompiled once per target instead of
# parsed again in every unit. Our own record kit is here too, as the heaviest of them.
set(MARIGOLD_PCH_HEADERS
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject> <QPointer>
  <QString> <QStringList> <QTimer> <QVariant>
  <QCoroTask>
  <nlohmann/json.hpp>
  <chrono> <functional> <memory> <optional> <string> <tuple> <vector>
  "${PROJECT_SOURCE_DIR}/src/models/codec.h")

set(MARIGOLD_TEST_PCH_HEADERS ${MARIGOLD_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)

function(marigold_precompile target)
  if(MARIGOLD_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# Targets built with the same flags share one precompiled header instead of
# each compiling its own.
function(marigold_precompile_reuse target from)
  if(MARIGOLD_PCH)
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()
