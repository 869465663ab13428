// Text surgery on SQL statements: joining conditions, inserting a condition
// where a WHERE belongs, and finding the alias of a key table. Plain
// substring searches, not a parser: the places where that goes wrong are part
// of the behaviour report templates rely on.
#pragma once
#include <string>

std::string AppendAndCondition(const std::string& existing, const std::string& condition);
std::string InsertWhereCondition(const std::string& statement, const std::string& condition);
std::string GetFromClause(const std::string& statement);
// position is 1-based and kept by the caller between calls.
std::string NextJoinItem(const std::string& text, int& position);
std::string GetKeyFieldPrefix(const std::string& statement, const std::string& key_field);
