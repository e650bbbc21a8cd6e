# Writes the accessor's one-member-per-key surface from the English table:
#   cmake -DEN_JSON=<en.json> -DOUT_DIR=<dir> -P generate_accessor.cmake
# Plain texts become properties, texts with {n} take n arguments, plural forms take a
# count. locationPermissionGuide always gets the product name as its argument.

cmake_minimum_required(VERSION 3.25)

file(READ "${EN_JSON}" json)
string(JSON count LENGTH "${json}")
math(EXPR last "${count} - 1")

# Keys that are C++ keywords (or close enough to confuse a reader) get a trailing "_".
set(reserved
  alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t
  char16_t char32_t class compl concept const consteval constexpr constinit const_cast
  continue co_await co_return co_yield decltype default delete do double dynamic_cast else
  enum explicit export extern false final float for friend goto if import inline int long
  module mutable namespace new noexcept not not_eq nullptr operator or or_eq override private
  protected public register reinterpret_cast requires return short signed sizeof static
  static_assert static_cast struct switch template this thread_local throw true try typedef
  typeid typename union unsigned using virtual void volatile wchar_t while xor xor_eq)

function(cxx_literal out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\r" "\\r" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  set(${out} "u\"${text}\"_s" PARENT_SCOPE)
endfunction()

function(arity out text)
  string(REGEX MATCHALL "{[0-9]+}" holes "${text}")
  set(n 0)
  foreach(hole IN LISTS holes)
    string(REGEX REPLACE "[{}]" "" index "${hole}")
    math(EXPR next "${index} + 1")
    if(next GREATER n)
      set(n ${next})
    endif()
  endforeach()
  set(${out} ${n} PARENT_SCOPE)
endfunction()

set(decls "")
set(defs "")
set(keys "")
foreach(i RANGE ${last})
  string(JSON key MEMBER "${json}" ${i})
  string(JSON type TYPE "${json}" "${key}")
  set(method "${key}")
  if(key IN_LIST reserved)
    set(method "${key}_")
  endif()
  cxx_literal(keyLiteral "${key}")
  string(APPEND keys "        ${keyLiteral},\n")

  if(type STREQUAL "OBJECT")
    string(JSON formCount LENGTH "${json}" "${key}")
    math(EXPR formLast "${formCount} - 1")
    set(forms "")
    foreach(f RANGE ${formLast})
      string(JSON category MEMBER "${json}" "${key}" ${f})
      string(JSON form GET "${json}" "${key}" "${category}")
      cxx_literal(categoryLiteral "${category}")
      cxx_literal(formLiteral "${form}")
      string(APPEND forms "{${categoryLiteral}, ${formLiteral}}, ")
    endforeach()
    string(APPEND decls "[[nodiscard]] QString ${method}(const QVariant &count) const;\n")
    string(APPEND defs
      "QString AppLocalizations::${method}(const QVariant &count) const\n{\n"
      "    static const Message kDefault = Message::plural({${forms}});\n"
      "    const QVariantList args{count};\n"
      "    return lookupMessage(kDefault.apply(args, defaultTextsLocaleName()), ${keyLiteral}, args);\n}\n\n")
    continue()
  endif()

  string(JSON text GET "${json}" "${key}")
  cxx_literal(textLiteral "${text}")
  arity(n "${text}")
  if(key STREQUAL "locationPermissionGuide")
    string(APPEND decls "[[nodiscard]] QString ${method}() const;\n")
    string(APPEND defs
      "QString AppLocalizations::${method}() const\n{\n"
      "    const QVariantList args{QString::fromUtf8(kAppName)};\n"
      "    return lookupMessage(formatMessage(${textLiteral}, args), ${keyLiteral}, args);\n}\n\n")
  elseif(n EQUAL 0)
    string(APPEND decls "[[nodiscard]] QString ${method}() const;\n")
    string(APPEND defs
      "QString AppLocalizations::${method}() const\n{\n"
      "    return lookupMessage(${textLiteral}, ${keyLiteral});\n}\n\n")
  else()
    set(params "")
    set(names "")
    math(EXPR argLast "${n} - 1")
    foreach(a RANGE ${argLast})
      list(APPEND params "const QVariant &arg${a}")
      list(APPEND names "arg${a}")
    endforeach()
    list(JOIN params ", " params)
    list(JOIN names ", " names)
    string(APPEND decls "[[nodiscard]] QString ${method}(${params}) const;\n")
    string(APPEND defs
      "QString AppLocalizations::${method}(${params}) const\n{\n"
      "    const QVariantList args{${names}};\n"
      "    return lookupMessage(formatMessage(${textLiteral}, args), ${keyLiteral}, args);\n}\n\n")
  endif()
endforeach()

set(header "// Generated from the English message table; do not edit.\n${decls}")
string(CONCAT source "// Generated from the English message table; do not edit.\n"
  "#include \"l10n/app_localizations.h\"\n\n"
  "#include \"common/app_info.h\"\n"
  "#include \"l10n/message_format.h\"\n"
  "#include \"l10n/message_lookup.h\"\n\n"
  "using namespace Qt::Literals::StringLiterals;\n\n"
  "namespace marigold {\n\n"
  "const QStringList &AppLocalizations::messageKeys()\n{\n"
  "    static const QStringList kKeys{\n${keys}    };\n    return kKeys;\n}\n\n"
  "${defs}"
  "} // namespace marigold\n")

# Rewrite only on change, so an edit of a translation rebuilds nothing here.
file(WRITE "${OUT_DIR}/app_localizations_members.inc.tmp" "${header}")
file(WRITE "${OUT_DIR}/app_localizations_members.cpp.tmp" "${source}")
configure_file("${OUT_DIR}/app_localizations_members.inc.tmp" "${OUT_DIR}/app_localizations_members.inc" COPYONLY)
configure_file("${OUT_DIR}/app_localizations_members.cpp.tmp" "${OUT_DIR}/app_localizations_members.cpp" COPYONLY)
