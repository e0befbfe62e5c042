// The application: shared objects found by type, the asynchronous runtime and the event sink.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/bridge.h"
#include "platform/runtime.h"

namespace tw {

struct PlatformServices;
struct AppContext;

class App {
 public:
  explicit App(std::shared_ptr<EventSink> events);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Registers a shared object. One object per type: a second registration is discarded (false).
  // REQUIRES: called during setup, before any command or thread can read the store.
  template <class T>
  bool manage(std::shared_ptr<T> object) {
    auto [it, inserted] = objects_.emplace(std::type_index(typeid(T)), std::move(object));
    if (inserted) order_.push_back(std::type_index(typeid(T)));
    return inserted;
  }

  // The registered object of type T, or null before setup registered it.
  template <class T>
  std::shared_ptr<T> state() const {
    auto it = objects_.find(std::type_index(typeid(T)));
    if (it == objects_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

  const std::vector<std::type_index>& registration_order() const { return order_; }

  Runtime& runtime() { return *runtime_; }
  EventSink& events() { return *events_; }
  const std::shared_ptr<EventSink>& event_sink() const { return events_; }

  // The compiled-in context (configuration, page, permissions); set before setup runs.
  const AppContext& context() const { return *context_; }
  void set_context(const AppContext* context) { context_ = context; }

  // The application data directory (set by setup): the database and the window state live there.
  const std::filesystem::path& data_dir() const { return data_dir_; }
  void set_data_dir(std::filesystem::path dir) { data_dir_ = std::move(dir); }

  // Native services of the desktop (dialogs, clipboard, opener, window); null in core-only tests.
  PlatformServices* services() const { return services_; }
  // `owner` keeps the services alive as long as the application (the headless platform's own).
  void set_services(PlatformServices* services, std::shared_ptr<void> owner = nullptr) {
    services_ = services;
    services_owner_ = std::move(owner);
  }
  const std::shared_ptr<void>& services_owner() const { return services_owner_; }

 private:
  std::shared_ptr<EventSink> events_;
  std::unique_ptr<Runtime> runtime_;
  PlatformServices* services_ = nullptr;
  std::shared_ptr<void> services_owner_;
  std::filesystem::path data_dir_;
  const AppContext* context_ = nullptr;
  std::unordered_map<std::type_index, std::shared_ptr<void>> objects_;
  std::vector<std::type_index> order_;
};

}  // namespace tw
