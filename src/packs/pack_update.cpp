#include "packs/pack_update.hpp"

#include "i18n/i18n.hpp"

namespace corvane::pack_update {

ConfirmUpdate::ConfirmUpdate(std::string pack, std::string instance, Ask ask)
    : pack_(std::move(pack)), instance_(std::move(instance)), ask_(std::move(ask)) {}

bool ConfirmUpdate::operator()(const std::string& version, const std::string& body) const {
  if (!ask_) return false;
  const std::string question = i18n::format("Update {pack} to {version} in {instance}?",
                                            {{"pack", pack_}, {"version", version}, {"instance", instance_}});
  // An unanswered question never updates.
  return ask_(question, body, std::string(i18n::translate("Update"))).value_or(false);
}

}  // namespace corvane::pack_update
