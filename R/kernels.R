# The column kernels of the compiled models: "avx2" (four doubles per
# register, fused multiply-add) on processors with AVX2 and FMA, "portable"
# elsewhere; the choice is made once, when the package is loaded.
#
# Internal, for tests and benchmarks. kernel_path() names the kernels in use;
# its attribute "available" names those this processor can run.
# kernel_path("portable") switches to those and returns the previous name
# invisibly, so that kernel_path(previous) restores it.
kernel_path <- function(path = NULL) {
  previous <- .Call(`_dravik_kernel_path`, path)
  if (is.null(path)) previous else invisible(previous)
}
