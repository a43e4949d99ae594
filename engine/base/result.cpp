/*
 * Builds the failure values of `status`; fromErrno sorts an errno value into a code and hands over
 * to `failure`, which keeps the rules for every failure made here.
 */
#include "base/result.h"

#include <cerrno>
#include <cstring>

namespace tavlen {

namespace {

errorCode codeOfErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return errorCode::notFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ELOOP:
      return errorCode::refused;
    case EFBIG:
    case ENAMETOOLONG:
      return errorCode::tooLarge;
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY:
      return errorCode::conflict;
    case EINVAL:
      return errorCode::badInput;
    default:
      return errorCode::io;
  }
}

}  // namespace

status status::failure(errorCode code, std::string message) {
  status s;
  // A failure never carries `none`, since ok() looks at the code alone and would report success.
  s.code_ = code == errorCode::none ? errorCode::io : code;
  s.message_ = message.empty() ? "failed" : std::move(message);
  return s;
}

status status::fromErrno(std::string_view what, int err) {
  std::string message(what);
  message += ": ";
  message += std::strerror(err);
  return failure(codeOfErrno(err), std::move(message));
}

}  // namespace tavlen
