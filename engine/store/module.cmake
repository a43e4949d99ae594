# The store layer: document kinds, text decoding, listing, reading, office conversion, search
# and cards, with their routes. Above the base and the platform.
tavlen_layer(store LAYERS base platform
  LIBRARIES PkgConfig::RE2 PkgConfig::LIBZIP PkgConfig::EXPAT PkgConfig::ICU OpenSSL::Crypto)
