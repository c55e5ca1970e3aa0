/*
 * Asks the engine's rule and adds an error log on refusal, so callers need not log it again;
 * purpose must not be null.
 */
#include "hotupdate/ResourceName.h"

#include "diagnostics/Logger.h"
#include "engine/BuiltinResources.h"

namespace sprout {

bool IsSafeResourceName(const std::string& name, const char* purpose) {
  if (engine::BuiltinResources::IsSafeName(name)) return true;
  Logger::LogError(std::string("Resource name refused for ") + purpose +
                   " (it must stay inside the content folders): \"" + name + "\"");
  return false;
}

}  // namespace sprout
