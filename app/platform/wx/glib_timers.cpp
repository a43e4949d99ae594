/*
 * Each timer is an Entry in entries_ plus a GLib source that holds the entry's raw address. The
 * two have to end together, in cancel(), after a one-shot's tick or in the destructor, or fire()
 * would be called on a freed entry.
 */
#include "platform/wx/glib_timers.h"

#include <glib.h>

namespace kivo {

struct GlibTimers::Entry {
  GlibTimers* owner = nullptr;
  TimerId id = 0;
  unsigned source = 0;
  bool repeating = false;
  std::function<void()> tick;
};

GlibTimers::~GlibTimers() {
  for (auto& [id, entry] : entries_) g_source_remove(entry->source);
}

TimerId GlibTimers::start(std::chrono::milliseconds interval, bool repeating,
                          std::function<void()> tick) {
  auto entry = std::make_shared<Entry>();
  entry->owner = this;
  // Ids count up from 1 and are not handed out again, so cancelling a one-shot that has finished
  // finds nothing and does no harm.
  entry->id = next_++;
  entry->repeating = repeating;
  entry->tick = std::move(tick);
  entry->source = g_timeout_add(static_cast<unsigned>(interval.count()), &fire, entry.get());
  entries_.emplace(entry->id, entry);
  return entry->id;
}

void GlibTimers::cancel(TimerId timer) {
  auto it = entries_.find(timer);
  if (it == entries_.end()) return;
  g_source_remove(it->second->source);
  entries_.erase(it);
}

int GlibTimers::fire(void* data) {
  auto* raw = static_cast<Entry*>(data);
  GlibTimers* self = raw->owner;
  // Held while the tick runs: the tick may cancel its own timer, which drops the map's copy.
  std::shared_ptr<Entry> entry = self->entries_.at(raw->id);
  entry->tick();
  // Looked up only after the tick, which may have changed the map.
  auto it = self->entries_.find(entry->id);
  if (it == self->entries_.end()) return G_SOURCE_REMOVE;  // cancelled by its own tick
  if (entry->repeating) return G_SOURCE_CONTINUE;
  self->entries_.erase(it);
  return G_SOURCE_REMOVE;
}

}  // namespace kivo
