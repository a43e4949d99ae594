# The edit layer: saving and creating files, preferences and user fonts, with their routes.
# Above the store.
tavlen_layer(edit LAYERS base store LIBRARIES nlohmann_json::nlohmann_json PkgConfig::ICU)
