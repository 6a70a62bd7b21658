# Credible sets: for each effect of the shared posterior (see
# shared_inclusion()), the smallest set of predictors that holds the effect
# with probability at least `coverage`, with its purity (the smallest
# absolute correlation between two of its predictors) and its evidence
# (the log Bayes factor of the effect against no effect). A set below
# `min_purity` says only that the effect is somewhere in a large region,
# and is not reported; nor is the set of an effect without evidence (see
# has_evidence()).

# A number in [0, 1], or strictly between 0 and 1 with `open`.
check_share <- function(x, arg, open = FALSE, call = sys.call(-1)) {
  ok <- is_plain_numeric(x) && length(x) == 1L && is.null(dim(x)) &&
    is.finite(x) && (if (open) x > 0 && x < 1 else x >= 0 && x <= 1)
  if (!isTRUE(ok)) {
    abort_arg(arg, if (open) "a number strictly between 0 and 1" else
      "a number between 0 and 1", x, call)
  }
  as.double(x)
}

# Purity is read from at most this many predictors of a set, those most
# likely to carry the effect, so that it never costs more than a
# `purity_cap`-square matrix; a set that large is impure in practice.
purity_cap <- 100L

# The smallest |correlation| among the columns `index` of x (plus `offset`
# leading columns that are not predictors), `alpha` the probability of
# each of them carrying the effect. Columns are centred, so correlations
# are cosines. `columns` are the kept columns of the effects' members
# (effect_columns()), or NULL.
set_purity <- function(x, index, offset = 0L, alpha = NULL,
                       row_weights = NULL, columns = NULL) {
  if (length(index) <= 1L) return(1)
  if (length(index) > purity_cap) {
    index <- index[order(alpha, decreasing = TRUE)][seq_len(purity_cap)]
  }
  # binomial weights count rows: the correlations of the repeated rows
  cross <- z_cross(x, index + offset, row_weights,
                   member_columns(columns, index))
  norm <- sqrt(diag(cross))
  cosine <- cross / outer(norm, norm)
  min(abs(cosine[upper.tri(cosine)]))
}

# The sets of the effects of `shared` (a result of shared_inclusion()),
# strongest evidence first. Two effects on the same predictors give one
# set, the one with the stronger evidence.
credible_sets <- function(shared, x, names, offset = 0L, coverage = 0.95,
                          min_purity = 0.5, prior_inclusion = NULL,
                          row_weights = NULL) {
  effects <- Filter(function(e) has_evidence(e, prior_inclusion, coverage),
                    shared$effects)
  sets <- lapply(effects, function(e) {
    # positions among the effect's members, which increase as the
    # predictors do: ties go to the earlier predictor
    o <- order(e$alpha, decreasing = TRUE)
    held <- cumsum(e$alpha[o])
    size <- min(which(held >= coverage - 1e-12), length(o))
    at <- sort(o[seq_len(size)])
    index <- e$members[at]
    list(variables = names[index], index = index, coverage = held[size],
         purity = set_purity(x, index, offset, e$alpha[at], row_weights,
                             shared$columns),
         log_bf = e$log_bf)
  })
  sets <- sets[order(-vapply(sets, `[[`, 0, "log_bf"))]
  keys <- vapply(sets, function(s) paste(s$index, collapse = ","), "")
  sets <- sets[!duplicated(keys)]
  Filter(function(s) s$purity >= min_purity, sets)
}

# An effect is given a set only if, on its own evidence, it exists with
# probability at least `coverage`: P = q BF / (q BF + 1 - q), with BF its
# Bayes factor against no effect and q = 1 - (1 - pi)^m the prior
# probability that any of its m members is included. A set holds its
# effect, if the effect exists, with probability at least `coverage`; an
# effect that may well not exist gives no set that holds a signal with that
# probability, and on pure noise the fit's effects are such (with
# "more likely present than absent", P >= 1/2, one fit in ten on noise of
# 5 or 10 predictors still showed a set). The effect's share of the
# inclusion probabilities is left as the fit gave it.
has_evidence <- function(e, prior_inclusion, coverage) {
  if (is.null(prior_inclusion)) return(TRUE)
  q <- -expm1(length(e$members) * log1p(-prior_inclusion))
  # log posterior odds of existence against those of `coverage`
  is.finite(e$log_bf) &&
    e$log_bf + log(q) - log1p(-q) >= log(coverage) - log1p(-coverage)
}

# The sets as a data frame, one row per set.
sets_table <- function(sets) {
  if (length(sets) == 0L) {
    return(data.frame(size = integer(), coverage = numeric(),
                      purity = numeric(), log_bf = numeric(),
                      variables = character()))
  }
  data.frame(
    size = vapply(sets, function(s) length(s$index), 0L),
    coverage = vapply(sets, `[[`, 0, "coverage"),
    purity = vapply(sets, `[[`, 0, "purity"),
    log_bf = vapply(sets, `[[`, 0, "log_bf"),
    variables = vapply(sets, function(s) paste(s$variables, collapse = ", "),
                       ""),
    stringsAsFactors = FALSE
  )
}

# print(): one line per set, at most `max` sets, a few names each.
print_sets <- function(sets, coverage, max = 5L) {
  if (is.null(sets)) return(invisible())
  cat(sprintf("%g%% credible sets (%d)%s\n", 100 * coverage, length(sets),
              if (length(sets)) ":" else ": none"))
  for (s in utils::head(sets, max)) {
    names <- utils::head(s$variables, 5)
    cat(sprintf("  {%s%s} purity %.2f, log BF %.1f\n",
                paste(names, collapse = ", "),
                if (length(s$variables) > 5) {
                  sprintf(", ... %d in all", length(s$variables))
                } else "", s$purity, s$log_bf))
  }
  if (length(sets) > max) cat(sprintf("  ... and %d more\n", length(sets) - max))
  invisible()
}

# print(summary()): the table of sets.
print_sets_table <- function(table, coverage, digits) {
  cat(sprintf("%g%% credible sets (%d)%s\n", 100 * coverage, nrow(table),
              if (nrow(table)) ":" else ": none"))
  if (nrow(table) == 0L) return(invisible())
  shown <- data.frame(
    size = table$size,
    coverage = sprintf("%.3f", table$coverage),
    purity = sprintf("%.3f", table$purity),
    log_bf = format(round(table$log_bf, 1), nsmall = 1),
    variables = vapply(table$variables, function(v) {
      if (nchar(v) > 40) paste0(substr(v, 1, 37), "...") else v
    }, ""),
    row.names = seq_len(nrow(table))
  )
  print(shown, right = FALSE)
  invisible()
}
