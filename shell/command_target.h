// Command maps and the route a command takes: active view, document, child frame, main frame, application.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

// What an update handler sets for one command; read back by whatever shows the command.
struct CommandUI {
    int id = 0;
    bool enabled = false;
    int check = 0;         // 0 unchecked, 1 checked
    bool radio = false;    // a radio mark instead of a check mark
    bool handled = false;  // some target of the route answered
    std::string text;      // a label the state gives the command now; empty keeps the layout's label

    void Enable(bool on = true) { enabled = on; }
    void SetText(std::string label) { text = std::move(label); }
    void SetCheck(int value)
    {
        check = value;
        radio = false;
    }
    void SetRadio(bool on)
    {
        check = on ? 1 : 0;
        radio = true;
    }
};

// The commands and update handlers of one object of the route.
class CommandMap {
public:
    using Handler = std::function<void()>;
    using UpdateHandler = std::function<void(CommandUI&)>;

    void On(int id, Handler handler, UpdateHandler update = {});
    void OnUpdate(int id, UpdateHandler update);
    void OnRange(int first, int last, const std::function<void(int)>& handler,
                 const std::function<void(int, CommandUI&)>& update = {});

    bool HasHandler(int id) const;
    bool HasUpdate(int id) const;
    bool Run(int id) const;                    // false when the map has no handler for id
    bool Update(int id, CommandUI& ui) const;  // false when the map has no update handler for id

private:
    struct Entry {
        Handler handler;
        UpdateHandler update;
    };
    std::unordered_map<int, Entry> entries_;
};

// An object on the command route. Only the UI thread routes commands.
class CommandTarget {
public:
    virtual ~CommandTarget() = default;
    CommandMap& Commands() { return commands_; }
    const CommandMap& Commands() const { return commands_; }

private:
    CommandMap commands_;
};

// Runs a command on the first target of the route that handles it. Returns false when none does.
bool RouteCommand(const std::vector<CommandTarget*>& route, int id);

// Asks the route for the state of a command: the first target that knows the command decides, through
// its update handler when it has one, else by enabling it; a command that nothing on the route knows
// shows greyed.
CommandUI RouteUpdate(const std::vector<CommandTarget*>& route, int id);
