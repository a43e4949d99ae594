/*
 * Maps a menu command to the text of one call in the page, put together by pageCall, so the caller
 * only has to evaluate it; an empty result tells the caller that the command is not forwarded.
 */
#include "core/page_commands.h"

#include "core/page_scripts.h"

namespace kivo {

std::optional<std::string> pageCommandScript(Command command) {
  switch (command) {
    // The page's function names need not match the enum: search calls find.
    case Command::search:
      return pageCall("find");
    case Command::searchAll:
      return pageCall("searchAll");
    case Command::findNext:
      return pageCall("findNext");
    case Command::findPrev:
      return pageCall("findPrev");
    case Command::files:
      return pageCall("files");
    case Command::toc:
      return pageCall("toc");
    case Command::prev:
      return pageCall("prev");
    case Command::next:
      return pageCall("next");
    case Command::theme:
      return pageCall("theme");
    case Command::width:
      return pageCall("width");
    case Command::settings:
      return pageCall("settings");
    case Command::back:
      return pageCall("back");
    // The three size commands share one page function and differ only in its argument, which is
    // passed as script text and not as a number.
    case Command::fontBigger:
      return pageCall("fs", "1");
    case Command::fontSmaller:
      return pageCall("fs", "-1");
    case Command::fontReset:
      return pageCall("fs", "0");
    case Command::reload:
      return pageCall("reload");
    case Command::newFile:
      return pageCall("newFile");
    case Command::edit:
      return pageCall("edit");
    case Command::save:
      return pageCall("save");
    // A new command meant for the page needs its own case above, or it ends here without a script.
    default:
      return std::nullopt;
  }
}

}  // namespace kivo
