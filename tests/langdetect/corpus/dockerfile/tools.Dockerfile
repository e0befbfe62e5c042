# Build tools image
ARG GO_VERSION=1.22
FROM golang:${GO_VERSION} AS builder
ENV CGO_ENABLED=0
WORKDIR /go/src/tools
COPY . .
RUN go build -o /out/tool ./cmd/tool

FROM gcr.io/distroless/static
COPY --from=builder /out/tool /tool
ENTRYPOINT ["/tool"]
