# The family of a fit as stats describes it: the "family" object glm()
# would use. A fit keeps it (`fit$family`), and its methods call its
# functions (linkinv, variance, mu.eta, dev.resids) rather than asking
# which family it is by name.

# A family's name, or a family object or function of stats with the
# canonical link of a model of that family: the name the registry knows.
family_name <- function(family, models, call) {
  of_model <- vapply(models, `[[`, "", "family")
  families <- unique(of_model)
  if (is.function(family)) family <- family_of_function(family, families, call)
  if (inherits(family, "family")) {
    links <- vapply(models, `[[`, "", "link")
    if (!any(of_model == family$family & links == family$link)) {
      dravik_abort(
        sprintf(paste0("`family` must be %s with their canonical links, ",
                       "not %s(link = \"%s\")."),
                or_list(paste0(families, "()")), family$family, family$link),
        call = call, class = "dravik_error_argument"
      )
    }
    family <- family$family
  }
  check_choice(family, "family", families, call = call)
}

# A function given as `family` is called as glm() calls it; one that gives
# no family object (or cannot be called without arguments) is refused as
# the function it is.
family_of_function <- function(f, families, call) {
  family <- tryCatch(f(), error = function(e) NULL)
  if (!inherits(family, "family")) {
    abort_arg("family", sprintf("a family name or a family object such as %s",
                                or_list(paste0(families, "()"))), f, call)
  }
  family
}

# The "family" object of `model`: its family with its link, as stats
# builds it. Built in the base environment: the family's functions would
# otherwise keep this frame, and with it the model, in every saved fit.
model_family <- function(model) {
  do.call(getExportedValue("stats", model$family), list(link = model$link),
          envir = baseenv())
}

# Whether the mean is the linear predictor itself (the identity link).
# Then the posterior mean of the response is the fitted value and an
# offset can be taken off the response; otherwise the mean is averaged
# over the posterior of the linear predictor (predictive.R).
mean_is_linear <- function(family) {
  identical(family$link, "identity")
}

# Whether the likelihood is the logistic one, which the compiled steps
# take through its quadratic bound: a question to the family object (a fit
# saved with its family's name is read through family.dravik()).
logistic_likelihood <- function(family) {
  stopifnot(inherits(family, "family"))
  identical(family$family, "binomial") && identical(family$link, "logit")
}
