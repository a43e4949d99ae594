// The engine state record `server`: one per process, filled by start-up before the first
// request and read-only afterwards (apart from `prefsMu`), so handlers read it without locks.
#pragma once

#include <mutex>
#include <set>
#include <string>

#include "base/confined_open.h"

namespace tavlen {

struct server {
  std::string root;               // absolute, symlink-resolved directory being served
  int rootFd = -1;                // `root` opened once; every file of the tree opens beneath it
  std::string initial;            // file name of the document named on the command line, or empty
  std::string vendorDir;          // the page's libraries, served under /vendor/
  std::string webDir;             // holds the page template index.html
  std::string token;              // access token every POST must carry
  std::string csp;                // Content-Security-Policy of the page (carries the nonce)
  std::string page;               // completed template, still holding __PREFS__
  std::set<std::string> allowed;  // accepted Host values: 127.0.0.1:PORT and localhost:PORT
  std::string supportDir;         // HOME/Library/Application Support/tavlen
  int port = 0;
  mutable std::mutex prefsMu;  // serialises reading and writing of prefs.json

  treeRoot tree() const { return {root, rootFd}; }
};

}  // namespace tavlen
