# Writes a C++ source that holds the schema files as raw string literals, so
# the setup tool needs no files beside it.
#   cmake -DSCHEMA_DIR=<dir> -DNAMES=a.sql,b.sql -DOUTPUT=<file.cpp> -P embed_sql.cmake
# The generated file defines
#   const char* EmbeddedSql(const std::string& name);  // nullptr when unknown
string(REPLACE "," ";" names "${NAMES}")
set(delimiter "horalog_sql")
set(body "")
foreach(name IN LISTS names)
  file(READ "${SCHEMA_DIR}/${name}" text)
  string(FIND "${text}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${name} contains the raw string delimiter )${delimiter}\"")
  endif()
  string(APPEND body "    {\"${name}\", R\"${delimiter}(${text})${delimiter}\"},\n")
endforeach()
set(content "// Generated from schema/*.sql by schema/embed_sql.cmake. Do not edit.
#include <string>

namespace {
struct EmbeddedFile {
  const char* name;
  const char* text;
};
const EmbeddedFile kFiles[] = {
${body}};
}  // namespace

const char* EmbeddedSql(const std::string& name) {
  for (const EmbeddedFile& file : kFiles) {
    if (name == file.name) return file.text;
  }
  return nullptr;
}
")
# Only rewrite when changed, so an unchanged schema does not rebuild the tool.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
