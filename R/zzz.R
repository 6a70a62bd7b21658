.onLoad <- function(libname, pkgname) {
  # broom's tidiers, without depending on broom or generics: registered
  # whenever either is (or later gets) loaded.
  for (package in c("generics", "broom")) {
    s3_register(paste0(package, "::tidy"), "dravik")
    s3_register(paste0(package, "::glance"), "dravik")
    s3_register(paste0(package, "::augment"), "dravik")
  }
  invisible()
}

# Registers the method `<generic>.<class>` of this namespace for a generic
# of a suggested package, now if that package is loaded, otherwise when it
# is (the approach of vctrs::s3_register()).
s3_register <- function(generic, class) {
  parts <- strsplit(generic, "::", fixed = TRUE)[[1]]
  package <- parts[[1]]
  name <- parts[[2]]
  method <- get(paste0(name, ".", class), envir = asNamespace("dravik"))
  register <- function(...) {
    env <- asNamespace(package)
    if (exists(name, envir = env, inherits = FALSE)) {
      registerS3method(name, class, method, envir = env)
    }
  }
  setHook(packageEvent(package, "onLoad"), register)
  if (isNamespaceLoaded(package)) register()
  invisible()
}
