# The save pipeline, the settings store and storage opening, added to the persistence
# library. The pipeline is a QObject (moc) and opening the storage is a coroutine (QCoro).
find_package(QCoro6 REQUIRED COMPONENTS Core)

target_sources(quorvane_persistence PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/dirty_tracker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dirty_tracker.h
  ${CMAKE_CURRENT_LIST_DIR}/save_pipeline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/save_pipeline.h
  ${CMAKE_CURRENT_LIST_DIR}/settings_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_store.h
  ${CMAKE_CURRENT_LIST_DIR}/storage_opening.cpp
  ${CMAKE_CURRENT_LIST_DIR}/storage_opening.h)
set_target_properties(quorvane_persistence PROPERTIES AUTOMOC ON)
target_link_libraries(quorvane_persistence PUBLIC QCoro6::Core)
