#include "removal/pirate_removal.h"

#include "check/known_paths.h"
#include "removal/kill_process.h"

namespace quillon {
namespace {

constexpr std::u16string_view ended = u"\r\nPirate 2.0 木马已经终止。";
constexpr std::u16string_view end_failed = u"\r\nPirate 2.0 木马终止失败。";
constexpr std::u16string_view deleted = u"\r\nPirate 2.0 木马已经删除。";
constexpr std::u16string_view delete_failed = u"\r\nPirate 2.0 木马删除失败。";

}  // namespace

void remove_pirate(platform::machine& machine, detection_log& log) {
    log.reset();
    const bool all_ended = killprocess(machine, std::u16string(pirate_image_name));
    const bool file_deleted = machine.delete_file(pirate_image_file);

    // A failed deletion reports both steps as failed, whatever the ending
    // did; a deleted file is only a success if no KartSvr.exe survived.
    const bool success = file_deleted && all_ended;
    log.set_colour(success ? black : red);
    log.append(success ? ended : end_failed);
    log.append(file_deleted ? deleted : delete_failed);
}

}  // namespace quillon
