# The platform layer: the small stand-ins for what macOS provides and Linux does not (browser
# opener, converter lookup, program runner, the executable's folder). Above the base only.
tavlen_layer(platform LAYERS base)
