#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sprout {

// A reply's headers as the scripts read them: names in lower case, a repeated header's values
// joined with ", " (as HTTP allows).
using ReplyHeaders = std::map<std::string, std::string>;

ReplyHeaders MergedReplyHeaders(const std::vector<std::pair<std::string, std::string>>& headers);

// Whether a caller's request header can be sent as it is: a token for a name, and no line break
// or other control character in the value.
bool SendableHeader(const std::string& name, const std::string& value);

}  // namespace sprout
