# Polya-Gamma draws, PG(1, z), by the alternating-series (Devroye) method
# of Polson, Scott and Windle (2013, JASA, section 4 and appendix):
# J*(1, z/2) is proposed from a mixture of a truncated exponential (right
# of t = 0.64) and a truncated inverse Gaussian (left of t), and accepted
# by the alternating series of its density, whose partial sums bound it
# from above and below in turn; a draw of PG(1, z) is J*(1, |z|/2) / 4.
# Vectorised over z: every still-pending entry takes a new proposal per
# round (the acceptance rate is above 0.999, so a round or two).
#
# pg_check() compares the sample mean and variance with the closed forms
# tanh(z/2) / (2z) and (sinh z - z) / (4 z^3 cosh^2(z/2)) (1/4 and 1/24 at
# z = 0).

pg_trunc <- 0.64

# The n-th coefficient of the series of J*(1, 0)'s density at x, in the
# two forms that converge left and right of pg_trunc.
pg_coef <- function(n, x) {
  left <- x <= pg_trunc
  out <- numeric(length(x))
  a <- n + 0.5
  xl <- x[left]
  out[left] <- base::pi * a * (2 / (base::pi * xl))^1.5 * exp(-2 * a^2 / xl)
  xr <- x[!left]
  out[!left] <- base::pi * a * exp(-a^2 * base::pi^2 * xr / 2)
  out
}

# The probability that the proposal is the exponential piece.
pg_mass_exponential <- function(z) {
  t <- pg_trunc
  k <- base::pi^2 / 8 + z^2 / 2
  b <- sqrt(1 / t) * (t * z - 1)
  a <- -sqrt(1 / t) * (t * z + 1)
  x0 <- log(k) + k * t
  xb <- x0 - z + stats::pnorm(b, log.p = TRUE)
  xa <- x0 + z + stats::pnorm(a, log.p = TRUE)
  q_over_p <- 4 / base::pi * (exp(xb) + exp(xa))
  1 / (1 + q_over_p)
}

# Inverse Gaussian (mean 1/z, shape 1) truncated to (0, pg_trunc), one
# draw per entry of z (z >= 0).
pg_truncated_ig <- function(z) {
  t <- pg_trunc
  out <- numeric(length(z))
  for (i in seq_along(z)) {
    zi <- z[i]
    mu <- if (zi > 0) 1 / zi else Inf
    if (mu > t) {
      # a scaled inverse chi-square proposal, accepted with exp(-z^2 x / 2)
      repeat {
        repeat {
          e <- stats::rexp(2)
          if (e[1]^2 <= 2 * e[2] / t) break
        }
        x <- t / (1 + t * e[1])^2
        if (stats::runif(1) <= exp(-0.5 * zi^2 * x)) break
      }
    } else {
      repeat {
        my <- mu * stats::rnorm(1)^2
        # the smaller root without cancellation (mu (r - my) / (r + my))
        r <- sqrt(my^2 + 4 * my)
        x <- mu * 4 * my / (r + my)^2
        if (!(x > 0)) next
        if (stats::runif(1) > mu / (mu + x)) x <- mu^2 / x
        if (x <= t) break
      }
    }
    out[i] <- x
  }
  out
}

rpg1 <- function(z) {
  z <- abs(z) / 2
  n <- length(z)
  out <- numeric(n)
  pending <- seq_len(n)
  k <- base::pi^2 / 8 + z^2 / 2
  mass <- pg_mass_exponential(z)
  while (length(pending)) {
    zp <- z[pending]
    x <- numeric(length(pending))
    expo <- stats::runif(length(pending)) < mass[pending]
    x[expo] <- pg_trunc + stats::rexp(sum(expo)) / k[pending][expo]
    if (any(!expo)) x[!expo] <- pg_truncated_ig(zp[!expo])
    s <- pg_coef(0, x)
    u <- stats::runif(length(x)) * s
    decided <- rep(FALSE, length(x))
    accept <- rep(FALSE, length(x))
    m <- 0
    while (!all(decided)) {
      m <- m + 1
      open <- !decided
      a <- pg_coef(m, x[open])
      if (m %% 2 == 1) {
        s[open] <- s[open] - a
        yes <- u[open] <= s[open]
        accept[open][yes] <- TRUE
        decided[open][yes] <- TRUE
      } else {
        s[open] <- s[open] + a
        no <- u[open] > s[open]
        decided[open][no] <- TRUE
      }
    }
    out[pending[accept]] <- x[accept] / 4
    pending <- pending[!accept]
  }
  out
}

pg_mean <- function(z) {
  ifelse(abs(z) < 1e-6, 1 / 4, tanh(z / 2) / (2 * z))
}
pg_var <- function(z) {
  ifelse(abs(z) < 1e-3, 1 / 24,
         (sinh(z) - z) / (4 * z^3 * cosh(z / 2)^2))
}

# Sample mean and variance against the closed forms at a few z, `draws`
# each; returns the table, and stops where either is more than 5 standard
# errors off (the variance's se from the sample fourth moment).
pg_check <- function(z = c(0, 0.3, 1, 2.5, 6, 15), draws = 40000,
                     seed = 1) {
  set.seed(seed)
  rows <- lapply(z, function(zi) {
    d <- rpg1(rep(zi, draws))
    m <- mean(d)
    v <- stats::var(d)
    se_m <- sqrt(v / draws)
    se_v <- sqrt((mean((d - m)^4) - v^2) / draws)
    data.frame(z = zi, mean = m, exact_mean = pg_mean(zi),
               z_mean = (m - pg_mean(zi)) / se_m, var = v,
               exact_var = pg_var(zi), z_var = (v - pg_var(zi)) / se_v)
  })
  tab <- do.call(rbind, rows)
  if (any(abs(tab$z_mean) > 5 | abs(tab$z_var) > 5)) {
    print(tab)
    stop("PG(1, z) draws disagree with the closed forms")
  }
  tab
}
