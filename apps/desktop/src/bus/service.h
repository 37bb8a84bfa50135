#pragma once
// The interface of every long-lived component the coordinator owns and reconfigures.

#include <string_view>
#include <typeindex>
#include <typeinfo>

#include "errors.h"
#include "settings/app_settings.h"

namespace velloran::bus {

class Service {
 public:
  virtual ~Service() = default;

  // The identity of the concrete type; a typed registry lookup confirms it before handing
  // the object out.
  virtual std::type_index type_id() const { return typeid(*this); }
  // A fixed name for log texts.
  virtual std::string_view name() const = 0;
  // Applies the settings once, before registration.
  virtual AppResult<void> initialize(const settings::AppSettings& settings) = 0;
  virtual AppResult<void> start() = 0;
  virtual AppResult<void> stop() = 0;
  // Re-applies changed settings.
  virtual AppResult<void> update_config(const settings::AppSettings& settings) = 0;
  virtual bool is_running() const = 0;
  // After a start that succeeded: whether the service is still coming up and is taken into use
  // once it is ready.
  virtual bool is_coming_up() const { return false; }
};

}  // namespace velloran::bus
