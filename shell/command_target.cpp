// Command maps and routing of commands and their update requests along the command route.
#include "shell/command_target.h"

// entries_[id] creates the entry when it is missing. The handler is always replaced, even by an
// empty one. An update handler set earlier, for example through OnUpdate, is kept unless a
// non-empty one is passed.
void CommandMap::On(int id, Handler handler, UpdateHandler update)
{
    Entry& entry = entries_[id];
    entry.handler = std::move(handler);
    if (update) {
        entry.update = std::move(update);
    }
}

// Only the update handler changes and the run handler stays. Passing an empty one clears it.
void CommandMap::OnUpdate(int id, UpdateHandler update)
{
    entries_[id].update = std::move(update);
}

// The range is inclusive: first 10 and last 12 register 10, 11 and 12, and first > last registers
// nothing. Each entry's lambda captures its own id, so one shared handler learns which command
// ran. An empty handler or update leaves the existing one in place.
void CommandMap::OnRange(int first, int last, const std::function<void(int)>& handler,
                         const std::function<void(int, CommandUI&)>& update)
{
    for (int id = first; id <= last; ++id) {
        Entry& entry = entries_[id];
        if (handler) {
            entry.handler = [handler, id] { handler(id); };
        }
        if (update) {
            entry.update = [update, id](CommandUI& ui) { update(id, ui); };
        }
    }
}

bool CommandMap::HasHandler(int id) const
{
    auto it = entries_.find(id);
    return it != entries_.end() && static_cast<bool>(it->second.handler);
}

bool CommandMap::HasUpdate(int id) const
{
    auto it = entries_.find(id);
    return it != entries_.end() && static_cast<bool>(it->second.update);
}

bool CommandMap::Run(int id) const
{
    auto it = entries_.find(id);
    if (it == entries_.end() || !it->second.handler) {
        return false;
    }
    // Copy first: a handler may replace its own map entry (or destroy the target) while it runs.
    Handler handler = it->second.handler;
    handler();
    return true;
}

bool CommandMap::Update(int id, CommandUI& ui) const
{
    auto it = entries_.find(id);
    if (it == entries_.end() || !it->second.update) {
        return false;
    }
    it->second.update(ui);
    return true;
}

bool RouteCommand(const std::vector<CommandTarget*>& route, int id)
{
    // Null targets are skipped. The first target that has a handler runs the command and ends the
    // search, so later targets never see it.
    for (CommandTarget* target : route) {
        if (target != nullptr && target->Commands().HasHandler(id)) {
            return target->Commands().Run(id);
        }
    }
    return false;
}

CommandUI RouteUpdate(const std::vector<CommandTarget*>& route, int id)
{
    CommandUI ui;
    ui.id = id;
    for (CommandTarget* target : route) {
        if (target == nullptr) {
            continue;
        }
        // Within one target, the update handler is asked before the run handler. It decides alone,
        // even when it leaves the command disabled, and later targets are not asked.
        if (target->Commands().Update(id, ui)) {
            ui.handled = true;
            return ui;
        }
        // A target with a handler but no update handler enables the command. When no target knows
        // the id, the result stays disabled with handled false.
        if (target->Commands().HasHandler(id)) {
            ui.enabled = true;
            ui.handled = true;
            return ui;
        }
    }
    return ui;
}
