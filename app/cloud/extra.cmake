# The remote screen: its WebSocket and the zlib stream of ZRLE.
find_package(Qt6 REQUIRED COMPONENTS WebSockets)
find_package(ZLIB REQUIRED)
target_link_libraries(app_cloud PUBLIC Qt6::WebSockets ZLIB::ZLIB)
