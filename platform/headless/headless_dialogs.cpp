// The headless dialogs: each answers from what the test scripted for its kind, in order, and is
// recorded; a dialog with nothing scripted is cancelled, as a user closing it would.
#include <unistd.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/headless/headless_internal.h"

struct HlColorScript {
    bool confirm;
    uint32_t rgb;                                     // 0x00BBGGRR
    std::vector<std::pair<int, uint32_t>> custom_edits; // (index, colour) the user defines meanwhile
};

struct PlatDialog {
    bool ended;     // plat_end_dialog was called
    int32_t result; // the value given there
};

static std::deque<std::optional<std::string>> hl_file_script;   // nullopt cancels
static std::deque<std::optional<std::string>> hl_save_script;   // nullopt cancels, "" takes the proposal
static std::deque<HlColorScript> hl_color_script;
static std::vector<std::pair<int, uint32_t>> hl_custom_unclaimed; // edits scripted before any colour answer
static std::deque<std::optional<std::string>> hl_folder_script;
static std::deque<std::optional<std::string>> hl_choice_script;
static std::deque<std::vector<uint32_t>> hl_command_script;     // one id list per About box
static std::vector<HeadlessDialogCall> hl_calls;
static bool hl_left_open = false;                               // the last About box was cut off

void headless_script_file(const char* path) {
    hl_file_script.push_back(path ? std::optional<std::string>(path) : std::nullopt);
}

void headless_script_save(const char* path) {
    hl_save_script.push_back(path ? std::optional<std::string>(path) : std::nullopt);
}

void headless_script_color(bool confirm, uint32_t rgb) {
    hl_color_script.push_back({confirm, rgb, std::move(hl_custom_unclaimed)});
    hl_custom_unclaimed.clear();
}

// Edits belong to the colour answer scripted last, or to the next one when none is waiting.
void headless_script_color_custom(int index, uint32_t rgb) {
    if (!hl_color_script.empty()) hl_color_script.back().custom_edits.push_back({index, rgb});
    else hl_custom_unclaimed.push_back({index, rgb});
}

void headless_script_folder(const char* path) {
    hl_folder_script.push_back(path ? std::optional<std::string>(path) : std::nullopt);
}

void headless_script_choice(const char* item) {
    hl_choice_script.push_back(item ? std::optional<std::string>(item) : std::nullopt);
}

void headless_script_dialog_commands(const std::vector<uint32_t>& ids) { hl_command_script.push_back(ids); }
bool headless_last_dialog_left_open() { return hl_left_open; }
const std::vector<HeadlessDialogCall>& headless_dialog_calls() { return hl_calls; }
void headless_clear_dialog_calls() { hl_calls.clear(); }

static void hl_record(const char* kind, const char* title) {
    HeadlessDialogCall call;
    call.kind = kind;
    call.title = title ? title : "";
    call.filter_index = 0;
    call.flags = 0;
    call.initial_rgb = 0;
    hl_calls.push_back(std::move(call));
}

template <typename T> static std::optional<std::string> hl_take(std::deque<T>& script) {
    if (script.empty()) return std::nullopt;
    T answer = std::move(script.front());
    script.pop_front();
    return answer;
}

// What the user typed, made a clean full path the way a dialog shows it: relative to `base`
// (the dialog's folder), without "." and ".." steps or a trailing separator.
static std::filesystem::path hl_full_path(const std::string& typed, const char* base) {
    std::filesystem::path p(typed);
    if (p.is_relative()) {
        std::error_code ec;
        std::filesystem::path dir = base ? std::filesystem::path(base) : std::filesystem::current_path(ec);
        if (dir.is_relative()) dir = std::filesystem::current_path(ec) / dir;
        p = dir / p;
    }
    p = p.lexically_normal();
    if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
    return p;
}

// Copies into a caller's PLAT_PATH_MAX buffer; false, leaving it alone, when the text does not fit.
static bool hl_copy_path(char* out, const std::string& text) {
    if (text.size() >= PLAT_PATH_MAX) return false;
    memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

bool plat_open_file_dialog(PlatOpenFileName* ofn) {
    if (!ofn) return false;
    hl_record("file", ofn->title);
    HeadlessDialogCall& call = hl_calls.back();
    if (ofn->initial_dir) call.initial_dir = ofn->initial_dir;
    for (int i = 0; ofn->filters && i < ofn->filter_count; i++) call.filters.push_back(ofn->filters[i]);
    call.filter_index = ofn->filter_index;
    call.flags = ofn->flags;
    headless_run_modal_hook();

    std::optional<std::string> typed = hl_take(hl_file_script);
    if (!typed || typed->empty() || !ofn->file) return false;
    std::filesystem::path full = hl_full_path(*typed, ofn->initial_dir);
    std::filesystem::path folder = full.parent_path();
    std::error_code ec;
    // A real dialog opens a folder that is typed in rather than returning it, and refuses
    // names that the must-exist flags rule out; the user then gives up.
    if (std::filesystem::is_directory(full, ec)) return false;
    if ((ofn->flags & PLAT_OFN_FILEMUSTEXIST) && !std::filesystem::exists(full, ec)) return false;
    if ((ofn->flags & PLAT_OFN_PATHMUSTEXIST) && !std::filesystem::is_directory(folder, ec)) return false;

    // A path longer than the caller's buffer fails the dialog, as the desktop's does.
    std::string name = full.filename().string();
    if (!hl_copy_path(ofn->file, full.string())) return false;
    if (ofn->file_title && !hl_copy_path(ofn->file_title, name)) ofn->file_title[0] = '\0';
    if (chdir(folder.c_str()) != 0) {
        // The folder may be missing when no must-exist flag asked for it; the directory stays.
    }
    return true;
}

bool plat_save_file_dialog(PlatOpenFileName* ofn) {
    if (!ofn) return false;
    hl_record("save", ofn->title);
    HeadlessDialogCall& call = hl_calls.back();
    for (int i = 0; ofn->filters && i < ofn->filter_count; i++) call.filters.push_back(ofn->filters[i]);
    call.filter_index = ofn->filter_index;
    call.flags = ofn->flags;
    if (ofn->file) call.initial_file.assign(ofn->file, strnlen(ofn->file, PLAT_PATH_MAX - 1));
    headless_run_modal_hook();

    std::optional<std::string> typed = hl_take(hl_save_script);
    if (!typed || !ofn->file) return false;
    if (typed->empty()) typed = call.initial_file;
    if (typed->empty()) return false;
    std::filesystem::path full = hl_full_path(*typed, ofn->initial_dir);
    std::error_code ec;
    if (std::filesystem::is_directory(full, ec)) return false;
    if ((ofn->flags & PLAT_OFN_PATHMUSTEXIST) && !std::filesystem::is_directory(full.parent_path(), ec)) return false;
    std::string name = full.filename().string();
    if (!hl_copy_path(ofn->file, full.string())) return false;
    if (ofn->file_title && !hl_copy_path(ofn->file_title, name)) ofn->file_title[0] = '\0';
    return true;
}

bool plat_choose_color(PlatWindow* owner, uint32_t* rgb, uint32_t custom[16]) {
    (void)owner;
    hl_record("color", "");
    hl_calls.back().initial_rgb = rgb ? *rgb : 0;
    headless_run_modal_hook();

    HlColorScript answer = {false, 0, std::move(hl_custom_unclaimed)};
    hl_custom_unclaimed.clear();
    if (!hl_color_script.empty()) {
        answer = std::move(hl_color_script.front());
        hl_color_script.pop_front();
    }
    // Custom colours the user defined stay defined, whichever button closed the chooser.
    for (auto& [index, colour] : answer.custom_edits)
        if (custom && index >= 0 && index < 16) custom[index] = colour & 0x00FFFFFF;
    if (!answer.confirm || !rgb) return false;
    *rgb = answer.rgb & 0x00FFFFFF;
    return true;
}

bool plat_browse_folder(PlatWindow* owner, const char* title, char* display_name, char* path, const char* initial_dir) {
    (void)owner;
    hl_record("folder", title);
    if (initial_dir) hl_calls.back().initial_dir = initial_dir;
    headless_run_modal_hook();

    std::optional<std::string> typed = hl_take(hl_folder_script);
    if (!typed || typed->empty() || !display_name || !path) return false;
    std::filesystem::path full = hl_full_path(*typed, initial_dir);
    std::string name = full.has_filename() ? full.filename().string() : full.string();
    if (full.string().size() >= PLAT_PATH_MAX || name.size() >= PLAT_PATH_MAX) return false;
    hl_copy_path(path, full.string());
    hl_copy_path(display_name, name);
    return true;
}

int32_t plat_dialog_box(PlatWindow* owner, const PlatDialogTemplate* tmpl, PlatDialogProc proc) {
    (void)owner;
    hl_record("about", tmpl ? tmpl->caption : "");
    if (!proc) return -1;
    PlatDialog dialog = {false, 0};
    proc(&dialog, PLAT_WM_INITDIALOG, 0, 0);
    headless_run_modal_hook();

    std::vector<uint32_t> ids;
    if (!hl_command_script.empty()) {
        ids = std::move(hl_command_script.front());
        hl_command_script.pop_front();
    }
    for (size_t i = 0; i < ids.size() && !dialog.ended; i++) proc(&dialog, PLAT_WM_COMMAND, ids[i] & 0xFFFF, 0);
    // A box the script never closes would wait for the user for ever; it is cut off here.
    hl_left_open = !dialog.ended;
    return dialog.ended ? dialog.result : -1;
}

void plat_end_dialog(PlatDialog* dialog, int32_t result) {
    if (!dialog || dialog->ended) return;
    dialog->ended = true;
    dialog->result = result;
}

void plat_message_box_error(const char* text, const char* caption) {
    hl_record("message", text);
    hl_calls.back().caption = caption ? caption : "";
    headless_run_modal_hook();
}

bool plat_choose_item(PlatWindow* owner, const char* title, const char* const* items, int count, int* chosen) {
    (void)owner;
    hl_record("choice", title);
    for (int i = 0; i < count; i++) hl_calls.back().items.push_back(items[i]);
    headless_run_modal_hook();
    std::optional<std::string> pick = hl_take(hl_choice_script);
    if (!pick || !chosen) return false;
    for (int i = 0; i < count; i++)
        if (*pick == items[i]) {
            *chosen = i;
            return true;
        }
    return false;
}

void plat_show_text(PlatWindow* owner, const char* title, const char* text) {
    (void)owner;
    hl_record("text", title);
    hl_calls.back().text = text ? text : "";
}
