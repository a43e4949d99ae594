# The updater's fuzz targets: the feed's manifest decoder and the package unpacker (see
# engine/fuzz/module.cmake for how fuzz targets are built and run).
kivo_fuzz_target(manifest LIBRARIES kivo_update nlohmann_json::nlohmann_json)
kivo_fuzz_target(unpack LIBRARIES kivo_update PkgConfig::LIBZIP)
