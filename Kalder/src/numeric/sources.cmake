target_sources(kalder_objects PRIVATE
)
