#pragma once

// The names a writer gives the objects of one kind where its format holds a
// name only in part (some bytes, a length, a sign that ends a word): each
// name as the file holds it and its reader gives it back, and where that is
// empty or another object's already, that name numbered with "_ncl1_" as
// the scene renaming numbers clashes ("toe_1_ncl1_1"), cut where the number
// would not fit. A name the file holds as given keeps it, whichever object
// comes first; the others are told to the renamed texts.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class ZevRenamedTexts;

// The name as the format's file holds it and its reader gives it back.
using ZevNameAsWritten = std::function<std::string(const std::string&)>;
// The same for a format whose reader gives a name back by where the object
// stands among the others (its index, from 0).
using ZevNameAsWrittenAt = std::function<std::string(const std::string&, size_t index)>;

// The written names of the given ones, in their order: none empty, none
// twice. Each changed one is added to renamed (when given).
std::vector<std::string> ZevUniqueWrittenNames(const std::vector<std::string>& given, const ZevNameAsWritten& fit,
                                               ZevRenamedTexts* renamed);
std::vector<std::string> ZevUniqueWrittenNames(const std::vector<std::string>& given, const ZevNameAsWrittenAt& fit,
                                               ZevRenamedTexts* renamed);
