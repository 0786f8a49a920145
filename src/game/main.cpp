/*
 * Prepares the process, hands a newly made game to the main loop, and turns a standard exception
 * from set-up, construction or play into a reported message and exit code 1.
 */
#include <exception>
#include <memory>
#include <string>

#include "game/game.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/main_loop.h"
#include "platform/process.h"

int main() {
    mw::prepare_standard_streams();
    try {
        mw::set_working_directory_to_executable();
        mw::run_main_loop(std::make_unique<mw::Game>());
        return 0;
    } catch (const mw::PlatformError& error) {
        mw::report_fatal_error(error.what());
        return 1;
    } catch (const std::exception& error) {
        mw::report_fatal_error(std::string("unexpected error: ") + error.what());
        return 1;
    }
}
